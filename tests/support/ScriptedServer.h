#pragma once

#include "tests/support/Loopback.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

/// One RTSP request, and the way back.
struct ScriptedRequest {
    std::string text;
    const LoopbackSocket& connection;

    bool Is(std::string_view method) const { return text.starts_with(method); }
    /// The number behind `key`, such as "CSeq: "; 0 without it.
    int NumberAfter(std::string_view key) const;

    /// A reply with status 200 and this request's CSeq. Each of `headers` ends in CR LF.
    std::string Ok(const std::string& headers = "", const std::string& body = "") const;
    /// Answers as a plain server with this description would.
    void AnswerPlainly(const std::string& description, const std::string& describeHeaders = "") const;
};

/// An RTSP server on 127.0.0.1 that does whatever a test says, with a thread for each connection.
class ScriptedServer {
public:
    using Script = std::function<void(const ScriptedRequest&)>;

    /// Each connection gets its own copy of the script, which ends with it.
    explicit ScriptedServer(Script script);
    ~ScriptedServer();

    std::uint16_t Port() const { return listener.Port(); }
    std::vector<std::string> Requests() const;
    /// Each request's first line, with the path alone for its URL: "PLAY /cam".
    std::vector<std::string> RequestLines() const;

private:
    struct Connection {
        LoopbackSocket socket;
        std::atomic<bool> ended = false;
        std::jthread thread;
    };

    void AcceptConnections();
    void Converse(const LoopbackSocket& socket);

    Script script;
    LoopbackSocket listener{LoopbackSocket::Kind::Tcp};
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::list<Connection> connections;
    std::thread acceptor;
};
