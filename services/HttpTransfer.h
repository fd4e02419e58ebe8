// Services::HttpTransfer — one blocking HTTP(S) request over libcurl, for the
// services' worker threads.
//
// Only http and https addresses are fetched, also across redirects (at most 5);
// anything else fails before a connection is made. TLS peers and host names are
// always verified. The body is handed to the caller in pieces as it arrives and
// never held here; the transfer is cut off (a failure) as soon as it would
// exceed Request::maxBytes, or when the server announces more than that.
//
// A transfer fails when the connection fails, stays idle longer than
// idleTimeoutSeconds, or ends before the announced length arrived. The HTTP
// status is not judged here: an error page is a completed transfer whose
// response says so.
//
// Cancellation: when the flag given in the request turns true the transfer
// stops within about a second and reports Cancelled.
//
// Thread: any thread; requests are independent. Nothing throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Services {

typedef std::vector<std::pair<std::string, std::string>> HeaderList;

// Case-insensitive lookup in a header list; the last entry of that name wins.
// Empty text (and false) when absent.
bool findHeader(HeaderList const& headers, std::string const& name, std::string& value);

// What a server answered, before its body.
struct HttpResponse {
    std::string url;                    // the address finally answered (after redirects)
    long statusCode = 0;                // 0 when no HTTP answer came
    int64_t expectedContentLength = -1; // -1: not announced
    std::string mimeType;               // "text/html" of "text/html; charset=utf-8"
    std::string textEncodingName;       // "utf-8" of the same
    HeaderList headers;                 // of the final response, in arrival order
};

class HttpTransfer {
public:
    struct Request {
        std::string url;
        std::string method = "GET";
        std::string body;          // sent when not empty
        HeaderList headers;        // extra request headers; an empty value removes a default one
        long idleTimeoutSeconds = 60;
        uint64_t maxBytes = 64ull * 1024 * 1024;
        bool acceptGzip = false;   // ask for gzip and hand out the decoded body
        // Content that will be applied, and every signed backend call: only
        // isSecureURL addresses are fetched and redirects may only lead to https.
        bool secureOnly = false;
        // Off where the address itself was checked (a host list): a redirect
        // would lead past the check, so it fails the transfer instead.
        bool followRedirects = true;
        std::atomic<bool> const* cancelled = nullptr;
    };

    enum Outcome { Completed, Failed, Cancelled };

    struct Result {
        Outcome outcome = Failed;
        int errorCode = 0;      // libcurl's code for failures
        std::string errorText;  // readable reason for failures
    };

    // Called once with the final response before its first body piece (or at
    // the end when there is no body).
    typedef std::function<void(HttpResponse const&)> ResponseHandler;
    // Called with each body piece; returning false stops the transfer (Failed).
    typedef std::function<bool(char const* bytes, std::size_t length)> DataHandler;

    static Result perform(Request const& request, ResponseHandler const& onResponse, DataHandler const& onData);

    // True for an absolute http:// or https:// address with a host.
    static bool isAllowedURL(std::string const& url);
    // True for an https address, or a plain http one whose host is this
    // machine (127.0.0.1, ::1, localhost): a local development server.
    static bool isSecureURL(std::string const& url);
    // The host of an allowed address ("" otherwise), and its port (80/443 by default).
    static std::string hostOf(std::string const& url, int* port = nullptr);
    // Percent-escapes everything but unreserved characters (RFC 3986).
    static std::string escape(std::string const& text);
};

}  // namespace Services
