/*
 * Builds the service's HTML pages: escape() turns text into HTML character references so it can
 * sit in element content or a quoted attribute, and frame() wraps a prepared body in one fixed
 * document with inline styles.
 */
#include "HtmlPage.h"

namespace HtmlPage {

// toHtmlEscaped() covers <, >, & and the double quote; the single quote is added so that text
// inside a single-quoted attribute cannot close it. Example: "it's <b>" becomes "it&#39;s
// &lt;b&gt;".
QString escape(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

// Only the title is escaped here; the body goes in as given. Both are filled by one arg() call, so
// a "%2" inside the title is not replaced a second time.
QString frame(const QString &title, const QString &body)
{
    return QStringLiteral(
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title>"
        "<style>body{font-family:'Noto Sans CJK "
        "SC',sans-serif;background:#252525;color:#eee;margin:0;padding:24px;"
        "line-height:1.7}main{max-width:860px;margin:auto}h1{font-size:24px}h2{font-size:17px;color:#ff9d6b;"
        "margin-top:28px}"
        "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #444;padding:6px "
        "8px;text-align:left;"
        "font-size:14px}button{background:linear-gradient(90deg,#ff395a,#ff9d6b);color:#fff;border:0;border-"
        "radius:6px;"
        "padding:6px 14px;margin-right:6px;cursor:pointer}input{padding:5px;border-radius:4px;border:1px "
        "solid #555;"
        "background:#333;color:#eee}form{display:inline}code{color:#ffd27a;font-size:15px}.muted{color:#999}"
        "</style></head><body><main>%2</main></body></html>")
        .arg(escape(title), body);
}

} // namespace HtmlPage
