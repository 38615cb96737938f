/*
 * Implements the value types that handlers see: header lookup that ignores case, single-value
 * accessors over the multimaps, and response setters that choose how a reply is sent (a body in
 * memory, a file, or paced pieces) and create the handle for an answer given later.
 */
#include "HttpMessage.h"

#include <algorithm>
#include <cctype>

// Compares character by character after tolower(), so "Content-Type" and "content-type" are the
// same key. Headers with such names, inserted separately, sit side by side in the multimap.
bool HeaderNameLess::operator()(const std::string &a, const std::string &b) const
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// With repeated headers of one name, find() returns one of them. An absent header and an empty one
// both give "".
std::string HttpRequest::header(const char *name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::param(const char *name) const
{
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

void HttpResponse::setHeader(const std::string &name, const std::string &value)
{
    // No line breaks: a value never adds a header of its own.
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        return;
    // Erasing first removes every earlier value under that name, in any case, so after the call
    // the header appears exactly once.
    headers.erase(name);
    headers.emplace(name, value);
}

// Switches the kind back to Body, so content set after sendFile() or sendPaced() is what gets
// sent.
void HttpResponse::setContent(std::string content, const std::string &contentType)
{
    m_kind = Kind::Body;
    body = std::move(content);
    setHeader("Content-Type", contentType);
}

void HttpResponse::redirect(const std::string &location, int code)
{
    status = code;
    setHeader("Location", location);
}

void HttpResponse::sendFile(std::string path, const std::string &contentType)
{
    m_kind = Kind::File;
    m_filePath = std::move(path);
    body.clear();
    setHeader("Content-Type", contentType);
}

void HttpResponse::sendPaced(const std::string &contentType, std::vector<Piece> pieces)
{
    m_kind = Kind::Paced;
    m_pieces = std::move(pieces);
    body.clear();
    setHeader("Content-Type", contentType);
}

// The handle is made once and then returned on every call. Without a factory the result is null
// and isLater() stays false.
std::shared_ptr<LaterReply> HttpResponse::later()
{
    if (!m_later && m_laterFactory)
        m_later = m_laterFactory();
    return m_later;
}
