#pragma once

#include <QString>

// The service's few HTML pages share one plain frame; all dynamic text goes through escape().
namespace HtmlPage {

QString escape(const QString &text);
QString frame(const QString &title, const QString &body);

} // namespace HtmlPage
