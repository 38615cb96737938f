#pragma once

#include <QString>

#include <optional>

// Hands a web address to the system's browser. Only http and https addresses are passed on: a
// file: address or a custom scheme could start a program on the machine. Returns the failure
// text ("Could not launch " and the address) when nothing opened it, nothing when it opened.
std::optional<QString> openExternalUrl(const QString &url);
