/*
 * Plays an RTSP server whose answers come from a script. One thread accepts connections, and each
 * connection gets a thread that gathers bytes into a request, records it and calls its copy of the
 * script. The script answers through the connection in the request. The mutex guards the recorded
 * requests, which tests read while the connection threads add to them.
 */
#include "tests/support/ScriptedServer.h"

#include <utility>

int ScriptedRequest::NumberAfter(std::string_view key) const {
    const std::size_t at = text.find(key);
    // stoi stops at the first character that is not a digit, but throws if no number follows the
    // key.
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + key.size()));
}

std::string ScriptedRequest::Ok(const std::string& headers, const std::string& body) const {
    const std::string length = body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(NumberAfter("CSeq: ")) + "\r\n" + headers + length + "\r\n" +
           body;
}

void ScriptedRequest::AnswerPlainly(const std::string& description, const std::string& describeHeaders) const {
    if (Is("DESCRIBE"))
        connection.Send(Ok(describeHeaders, description));
    else if (Is("SETUP"))
        connection.Send(Ok("Session: 4711;timeout=60\r\nTransport: RTP/AVP;unicast;server_port=6970-6971\r\n"));
    else
        connection.Send(Ok());
}

ScriptedServer::ScriptedServer(Script script) : script(std::move(script)) {
    listener.Listen();
    // Started last, as the thread uses the listener at once.
    acceptor = std::thread(&ScriptedServer::AcceptConnections, this);
}

ScriptedServer::~ScriptedServer() {
    // The order matters: the shutdown makes Accept fail, and the join then ensures that the list
    // no longer changes. Shutting down the sockets ends each Receive, so that the threads can be
    // joined when the list is destroyed, before the members they use.
    listener.Shutdown();
    acceptor.join();
    for (const Connection& connection : connections)
        connection.socket.Shutdown();
}

std::vector<std::string> ScriptedServer::Requests() const {
    const std::scoped_lock lock(mutex);
    return requests;
}

std::vector<std::string> ScriptedServer::RequestLines() const {
    const std::string authority = "rtsp://127.0.0.1:" + std::to_string(Port());
    std::vector<std::string> lines = Requests();
    for (std::string& line : lines) {
        // Drops the version and all headers. Both finds must succeed, as erase throws for npos.
        line.erase(line.find(" RTSP/1.0"));
        line.erase(line.find(authority), authority.size());
    }
    return lines;
}

void ScriptedServer::AcceptConnections() {
    while (auto socket = listener.Accept()) {
        // Joins and frees connections that are over. A list keeps the others in place, so the
        // references held by their threads stay valid.
        connections.remove_if([](const Connection& old) { return old.ended.load(); });
        Connection& connection = connections.emplace_back(std::move(*socket));
        connection.thread = std::jthread([this, &connection] {
            Converse(connection.socket);
            connection.ended = true;
        });
    }
}

void ScriptedServer::Converse(const LoopbackSocket& socket) {
    // Variables that a script holds by value thus start afresh with each connection.
    const Script own = script;
    std::string received;
    for (Bytes bytes = socket.Receive(1h); !bytes.empty(); bytes = socket.Receive(1h)) {
        received.append(bytes.begin(), bytes.end());
        // A request may come in several pieces and is complete once the text ends in an empty
        // line. Bodies are not looked for.
        if (!received.ends_with("\r\n\r\n"))
            continue;
        {
            // Released before the script runs, so a script may call Requests itself.
            const std::scoped_lock lock(mutex);
            requests.push_back(received);
        }
        own({std::exchange(received, ""), socket});
    }
}
