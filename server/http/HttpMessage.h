#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LaterReply;

// Header names compare without case, as HTTP has them.
struct HeaderNameLess
{
    bool operator()(const std::string &a, const std::string &b) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

// One request as the handlers see it: decoded path, query (and form) parameters, head and body.
struct HttpRequest
{
    std::string method;
    std::string path; // percent-decoded, without the query
    std::string target; // as it arrived
    HttpHeaders headers;
    std::multimap<std::string, std::string> params;
    std::string body;
    std::vector<std::string> matches; // the route pattern's groups, [0] the whole path
    // The client's IP address ("" when the connection could not tell), for limits per address.
    std::string peerAddress;
    // The user whose session the route's head check found, 0 when none was looked for.
    long long sessionUser = 0;

    bool hasHeader(const char *name) const { return headers.find(name) != headers.end(); }
    std::string header(const char *name) const;
    bool hasParam(const char *name) const { return params.find(name) != params.end(); }
    std::string param(const char *name) const;
};

// What a handler answers: a body in memory, a file streamed from disk, text pieces sent one by
// one at a pace, or an answer that comes later without a thread waiting for it.
class HttpResponse
{
public:
    using Clock = std::chrono::steady_clock;

    struct Piece
    {
        std::chrono::milliseconds delay; // before this piece leaves
        std::string data;
    };
    enum class Kind { Body, File, Paced };

    int status = 200;
    HttpHeaders headers;
    std::string body;

    void setHeader(const std::string &name, const std::string &value);
    void setContent(std::string content, const std::string &contentType);
    void redirect(const std::string &location, int code = 302);
    // The file at `path`, read in chunks as the client takes them; byte ranges, HEAD and
    // validators are answered from it.
    void sendFile(std::string path, const std::string &contentType);
    // Sent with chunked framing, each piece as a chunk of its own after its delay.
    void sendPaced(const std::string &contentType, std::vector<Piece> pieces);

    // Turns this into an answer given later through the returned handle (from any thread);
    // until then the request holds no thread.
    std::shared_ptr<LaterReply> later();

    Kind kind() const { return m_kind; }
    const std::string &filePath() const { return m_filePath; }
    std::vector<Piece> &pieces() { return m_pieces; }
    bool isLater() const { return m_later != nullptr; }
    const std::shared_ptr<LaterReply> &laterReply() const { return m_later; }

    // Set by the server before the handler runs.
    void setLaterFactory(std::function<std::shared_ptr<LaterReply>()> factory)
    {
        m_laterFactory = std::move(factory);
    }

private:
    Kind m_kind = Kind::Body;
    std::string m_filePath;
    std::vector<Piece> m_pieces;
    std::shared_ptr<LaterReply> m_later;
    std::function<std::shared_ptr<LaterReply>()> m_laterFactory;
};

// The handle of an answer given later. The first of answer() and the time given to
// answerAt() fills the reply; the other does nothing.
class LaterReply
{
public:
    using Fill = std::function<void(HttpResponse &)>;
    virtual ~LaterReply() = default;

    // Fills the reply now, on the calling thread, and sends it.
    virtual void answer(const Fill &fill) = 0;
    // Fills the reply on a worker thread at `when` unless answer() came first.
    virtual void answerAt(HttpResponse::Clock::time_point when, Fill fill) = 0;
};
