/*
 * Runs a loopback HTTP server on its own thread. The constructor binds a port the system picks,
 * listens, makes a wake pipe and starts serve, which accepts one client at a time and hands it to
 * handle. handle reads up to the blank line that ends the headers, records the request under the
 * mutex, then carries out the scripted answer. Every blocking wait also polls the wake pipe, so
 * the destructor's one byte ends serve, holdOpen and pause, and join can return. RefusingPort only
 * binds and never listens.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::testing {

namespace {

// Reports errno as it stands when called, next to the name of the step that failed.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("http test server: ") + what + ": " +
                             std::strerror(errno));
}

// Folds only ASCII A to Z, so "Content-Type" matches "content-type". Other bytes must be equal as
// they are.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Strips only spaces and tabs at both ends: " text/plain\t" becomes "text/plain".
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A socket bound to 127.0.0.1 at a port the system picks; returns the port through `port`.
int bindLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to pick a free port; getsockname reads the chosen one back in network
    // byte order.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fail("bind");
    }
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        fail("getsockname");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Only 200, 404 and 500 have their own phrases; any other status goes out with "Status".
const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

void sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL makes send fail on a closed peer instead of raising SIGPIPE. The loop is
        // needed because send may take only part of the data.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return; // the client went away; nothing to tell it
        }
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsNoCase(key, name)) {
            return value;
        }
    }
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    for (const auto& entry : headers) {
        if (equalsNoCase(entry.first, name)) {
            return true;
        }
    }
    return false;
}

HttpTestServer::HttpTestServer(HttpAnswer answer) : m_answer(std::move(answer)) {
    m_listen = bindLoopback(m_port);
    // Up to 8 connections can queue while one is being handled.
    if (::listen(m_listen, 8) != 0) {
        ::close(m_listen);
        fail("listen");
    }
    // Read end m_wake[0] is polled by every wait; write end m_wake[1] is written once by the
    // destructor.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_listen);
        fail("pipe");
    }
    m_thread = std::thread([this] { serve(); });
}

HttpTestServer::~HttpTestServer() {
    const char stop = 'x';
    // The stop byte is never read, so the pipe stays readable and every later poll sees the stop
    // too.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string HttpTestServer::baseAddress() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool HttpTestServer::waitReadable(int fd) {
    // Blocks with no timeout. A poll error or a stop returns false even when `fd` is ready as
    // well, so stopping wins.
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        // Any event counts, hang-up and error included; the following recv or accept then fails
        // and is handled there.
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

void HttpTestServer::serve() {
    while (waitReadable(m_listen)) {
        // A failed accept is skipped and the loop waits for the next connection.
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        handle(client);
        ::close(client);
    }
}

void HttpTestServer::handle(int client) {
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[4096];
    // Reads until "\r\n\r\n". Bytes after it are kept but never parsed. A client that closes
    // before the headers end is not recorded.
    while (headEnd == std::string::npos) {
        if (!waitReadable(client)) {
            return;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        headEnd = received.find("\r\n\r\n");
    }

    HttpRequest request;
    std::size_t pos = 0;
    bool first = true;
    // headEnd points at the "\r\n" that ends the last header line, so the loop stops after that
    // line.
    while (pos < headEnd) {
        std::size_t end = received.find("\r\n", pos);
        const std::string_view line(received.data() + pos, end - pos);
        pos = end + 2;
        if (first) {
            request.requestLine = std::string(line);
            first = false;
            continue;
        }
        const std::size_t colon = line.find(':');
        // A line with no colon is recorded as a header name with an empty value. Names are not
        // trimmed; values are.
        if (colon == std::string_view::npos) {
            request.headers.emplace_back(std::string(line), std::string());
        } else {
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(trimmed(line.substr(colon + 1))));
        }
    }
    {
        // Recorded before any answer, which is what lets requests() promise that an answered
        // client finds its request.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }

    if (m_answer.silent) {
        holdOpen(client);
        return;
    }
    if (m_answer.drop) {
        return; // the caller closes the connection
    }
    // A stop during the delay abandons the answer.
    if (m_answer.delay.count() > 0 && !pause(m_answer.delay)) {
        return;
    }
    std::string response = "HTTP/1.1 " + std::to_string(m_answer.status) + " " +
                           reasonPhrase(m_answer.status) + "\r\n";
    for (const auto& [name, value] : m_answer.headers) {
        response += name + ": " + value + "\r\n";
    }
    // Content-Length always follows the scripted headers and comes from the body size, even in the
    // stall case where the body is never sent.
    response += "Content-Length: " + std::to_string(m_answer.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (m_answer.stallBeforeBody) {
        sendAll(client, response);
        holdOpen(client);
        return;
    }
    response += m_answer.body;
    sendAll(client, response);
}

// Holds the connection until the client closes it or the server stops.
void HttpTestServer::holdOpen(int client) {
    char buffer[4096];
    while (waitReadable(client)) {
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
            return;
        }
    }
}

// Returns true once the deadline passes. After EINTR the remaining time is worked out again: for a
// 250 ms wait interrupted at 100 ms, the next poll waits 150 ms.
bool HttpTestServer::pause(std::chrono::milliseconds wait) {
    pollfd wake = {m_wake[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        const int ready = ::poll(&wake, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 0) {
            return false;
        }
    }
}

RefusingPort::RefusingPort() {
    m_socket = bindLoopback(m_port);
}

// Closing the socket frees the port for other users.
RefusingPort::~RefusingPort() {
    ::close(m_socket);
}

std::string RefusingPort::baseAddress() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace vantrel::testing
