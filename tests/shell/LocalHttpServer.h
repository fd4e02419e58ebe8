// Shared by the shell's service tests: a small HTTP/1.1 server on 127.0.0.1
// (a free port), one request per connection, answered by the longest route
// that prefixes the path (the query left off), 404 otherwise; an answer can
// be held part way through its body until the test releases it, so that a
// transfer is under way for as long as the test needs; and a
// reachability probe that finds every host over Wi-Fi without a packet sent.
#pragma once

#include "services/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ShellTest {

class LocalHttpServer {
public:
    struct Answer {
        Answer(int status_ = 404, std::string body_ = std::string(), std::string location_ = std::string())
            : status(status_), body(std::move(body_)), location(std::move(location_))
        {
        }
        int status;
        std::string body;
        std::string location;  // a redirect's target, when not empty
        // When not negative: only this many bytes of the body go out, and the
        // connection stays open until release() sends the rest.
        long holdAfter = -1;
    };

    LocalHttpServer()
    {
        mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        ::listen(mSocket, 16);
        mThread = std::thread([this]() { serve(); });
    }
    ~LocalHttpServer()
    {
        mStopping = true;
        mThread.join();
        for (Held const& held : mHeld) {
            ::close(held.client);
        }
        ::close(mSocket);
    }
    LocalHttpServer(LocalHttpServer const&) = delete;
    LocalHttpServer& operator=(LocalHttpServer const&) = delete;

    void route(std::string const& prefix, Answer const& answer)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRoutes[prefix] = answer;
    }
    void route(std::string const& prefix, int status, std::string const& body) { route(prefix, Answer(status, body)); }

    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(mPort); }
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string const& path) const { return "http://" + hostAndPort() + path; }
    // Every path asked for so far, in order.
    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPaths;
    }

    // Sends the rest of every held answer whose path starts with `prefix` and
    // closes its connection.
    void release(std::string const& prefix)
    {
        std::vector<Held> released;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mHeld.begin(); it != mHeld.end();) {
                if (it->path.compare(0, prefix.size(), prefix) == 0) {
                    released.push_back(*it);
                    it = mHeld.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Held const& held : released) {
            sendAll(held.client, held.rest);
            ::close(held.client);
        }
    }

    // The body of every request so far, in the order of paths().
    std::vector<std::string> bodies() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBodies;
    }

private:
    void serve()
    {
        while (!mStopping) {
            pollfd waiting = {mSocket, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            int const client = ::accept(mSocket, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t const got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, size_t(got));
            }
            // The body, as long as the headers announce.
            std::size_t const headerEnd = request.find("\r\n\r\n");
            std::size_t const lengthAt = request.find("Content-Length: ");
            if (headerEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headerEnd) {
                std::size_t const wanted = headerEnd + 4 + std::stoul(request.substr(lengthAt + 16));
                while (request.size() < wanted) {
                    ssize_t const got = ::recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    request.append(buffer, size_t(got));
                }
            }
            std::string const body = headerEnd == std::string::npos ? std::string() : request.substr(headerEnd + 4);
            std::size_t const start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            path = path.substr(0, path.find('?'));
            Answer answer(404, "not here");
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mPaths.push_back(path);
                mBodies.push_back(body);
                std::size_t best = 0;
                for (auto const& entry : mRoutes) {
                    if (path.compare(0, entry.first.size(), entry.first) == 0 && entry.first.size() >= best) {
                        answer = entry.second;
                        best = entry.first.size();
                    }
                }
            }
            std::string const location = answer.location.empty() ? "" : "Location: " + answer.location + "\r\n";
            std::string const reply = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n" + location +
                                      "Content-Type: application/octet-stream\r\nContent-Length: " +
                                      std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                      answer.body;
            if (answer.holdAfter >= 0) {
                std::size_t const cut =
                    reply.size() - answer.body.size() + std::min(answer.body.size(), std::size_t(answer.holdAfter));
                sendAll(client, reply.substr(0, cut));
                std::lock_guard<std::mutex> lock(mMutex);
                mHeld.push_back(Held{client, path, reply.substr(cut)});
                continue;
            }
            sendAll(client, reply);
            ::close(client);
        }
    }

    static void sendAll(int client, std::string const& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t const put = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) {
                break;
            }
            sent += size_t(put);
        }
    }

    struct Held {
        int client;
        std::string path;
        std::string rest;  // what release() sends
    };

    int mSocket = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    mutable std::mutex mMutex;
    std::map<std::string, Answer> mRoutes;
    std::vector<std::string> mPaths;
    std::vector<std::string> mBodies;
    std::vector<Held> mHeld;
    std::thread mThread;
};

// Every host answers as reachable over Wi-Fi, without a packet sent.
struct WiFiProbe : ReachabilityProbe {
    bool flagsFor(std::string const&, uint32_t& flags) override
    {
        flags = kReachabilityFlagReachable;
        return true;
    }
};

}  // namespace ShellTest
