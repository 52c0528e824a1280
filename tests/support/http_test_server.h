// A tiny HTTP/1.1 server on loopback for tests of HTTP clients: it serves one connection at a
// time on 127.0.0.1 at a port the system picks, records each request line and its headers in
// the order received, and gives every request the same scripted answer (or none at all).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string requestLine; // "GET /path HTTP/1.1"
    HttpHeaders headers;     // as received: names as spelt, values without surrounding blanks

    // The value of the first header of that name (compared without case), or "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    HttpHeaders headers; // sent in this order, before Content-Length and Connection: close
    std::string body;
    // Read the request, then never answer: the connection stays open until the client gives up
    // or the server stops.
    bool silent = false;
    // Read the request, then close the connection without a byte of answer.
    bool drop = false;
    // Wait this long before answering (the server's stop cuts the wait short).
    std::chrono::milliseconds delay{0};
    // Send the status line and the headers, announcing the body, then never send the body: the
    // client has an answer begun and must still give up in time.
    bool stallBeforeBody = false;
};

class HttpTestServer {
public:
    // Starts listening and serving. Throws std::runtime_error when a socket call fails.
    explicit HttpTestServer(HttpAnswer answer);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // "http://127.0.0.1:<port>"
    std::string baseAddress() const;

    // The requests recorded so far. A request is recorded before it is answered, so a client
    // that has its answer finds its request here.
    std::vector<HttpRequest> requests() const;

private:
    void serve();
    bool waitReadable(int fd); // false once the server is stopping
    bool pause(std::chrono::milliseconds wait); // false once the server is stopping
    void holdOpen(int client);
    void handle(int client);

    HttpAnswer m_answer;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_thread;
};

// A loopback port that refuses every connection for as long as this object lives: the port is
// bound, so nothing else takes it, but never listened on.
class RefusingPort {
public:
    RefusingPort(); // throws std::runtime_error when a socket call fails
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string baseAddress() const;

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

} // namespace vantrel::testing
