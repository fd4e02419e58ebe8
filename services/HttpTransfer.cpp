/*
 * Runs one libcurl transfer from start to finish on the calling thread. perform checks the
 * address, sets up a handle and blocks while libcurl calls back into the header, write and
 * progress functions. These share a Transfer object on perform's stack, which collects headers,
 * counts body bytes and remembers why a callback stopped the transfer. Afterwards perform combines
 * libcurl's code with those flags to choose the outcome and its text. The address helpers all rest
 * on hostOf, whose empty result means the address is not accepted.
 */
#include "services/HttpTransfer.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace Services {

namespace {

bool sameTextIgnoringCase(std::string const& a, std::string const& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::tolower is undefined for negative char values, which bytes
        // above 127 can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string trim(std::string const& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

void initialiseCurlOnce()
{
    // curl_global_init is not thread-safe itself, so it runs once before any transfer.
    static std::once_flag once;
    std::call_once(once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Borrows the request and handlers from perform's caller, which is enough because perform blocks
// until the callbacks are done. No lock is needed, since libcurl runs these callbacks on the
// thread inside curl_easy_perform.
struct Transfer {
    CURL* curl = nullptr;
    HttpTransfer::Request const* request = nullptr;
    HttpTransfer::ResponseHandler const* onResponse = nullptr;
    HttpTransfer::DataHandler const* onData = nullptr;
    HeaderList headers;
    bool responseDelivered = false;
    bool stoppedByReceiver = false;
    bool tooLarge = false;
    uint64_t received = 0;

    // Reached from writeCallback before each body piece and from perform after success; the flag
    // lets just the first call through. A transfer that fails before any body byte never gets
    // here, so its response handler is not called.
    void deliverResponse()
    {
        if (responseDelivered) {
            return;
        }
        responseDelivered = true;
        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = status;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response.expectedContentLength = length;
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        response.url = effective ? effective : request->url;
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type) {
            std::string const full = type;
            std::size_t const semicolon = full.find(';');
            // For text/html; charset="utf-8"; x=1 the first semicolon is at 9, which leaves
            // text/html. The charset value starts 8 characters after its find position, is cut at
            // the next semicolon and loses its quotes, giving utf-8. Without a semicolon the whole
            // text is the type.
            response.mimeType = trim(full.substr(0, semicolon));
            std::size_t const charset = full.find("charset=");
            if (charset != std::string::npos) {
                std::string value = trim(full.substr(charset + 8));
                value = value.substr(0, value.find(';'));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                response.textEncodingName = value;
            }
        }
        response.headers = headers;
        if (onResponse && *onResponse) {
            (*onResponse)(response);
        }
    }
};

// libcurl passes one complete header line at a time, without a terminating zero, so the length
// must come from the sizes. Returning any other count would abort the transfer.
size_t headerCallback(char* buffer, size_t size, size_t count, void* user)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    std::string const line(buffer, size * count);
    if (line.compare(0, 5, "HTTP/") == 0) {
        transfer->headers.clear();  // a new response (redirect or interim) starts
    } else {
        std::size_t const colon = line.find(':');
        if (colon != std::string::npos) {
            transfer->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
    }
    return size * count;
}

// Returning less than the length makes libcurl stop with CURLE_WRITE_ERROR. The flag set before
// each return 0 is how perform later tells the two reasons apart.
size_t writeCallback(char* buffer, size_t size, size_t count, void* user)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    size_t const length = size * count;
    transfer->deliverResponse();
    transfer->received += length;
    // Checked before the piece is handed on, so the receiver never gets more than maxBytes. With a
    // limit of 100 and pieces of 60 and 50, the second brings the count to 110 and is not
    // delivered.
    if (transfer->received > transfer->request->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    if (transfer->onData && *transfer->onData && !(*transfer->onData)(buffer, length)) {
        transfer->stoppedByReceiver = true;
        return 0;
    }
    return length;
}

// libcurl calls this regularly, also while no data moves, which lets a stalled transfer be
// cancelled. A nonzero return ends it with CURLE_ABORTED_BY_CALLBACK.
int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    std::atomic<bool> const* cancelled = transfer->request->cancelled;
    return (cancelled && cancelled->load()) ? 1 : 0;
}

}  // namespace

bool findHeader(HeaderList const& headers, std::string const& name, std::string& value)
{
    bool found = false;
    value.clear();
    for (auto const& header : headers) {
        if (sameTextIgnoringCase(header.first, name)) {
            value = header.second;
            found = true;
        }
    }
    return found;
}

bool HttpTransfer::isAllowedURL(std::string const& url)
{
    return !hostOf(url).empty();
}

bool HttpTransfer::isSecureURL(std::string const& url)
{
    std::string const host = hostOf(url);
    if (host.empty()) {
        return false;
    }
    if (sameTextIgnoringCase(url.substr(0, 8), "https://")) {
        return true;
    }
    // libcurl returns an IPv6 host in its brackets, hence the "[::1]" form.
    return host == "127.0.0.1" || host == "[::1]" || host == "::1" || sameTextIgnoringCase(host, "localhost");
}

std::string HttpTransfer::hostOf(std::string const& url, int* port)
{
    // c_str() would end at an embedded zero byte, so the text checked here would differ from the
    // text the caller holds.
    if (url.find('\0') != std::string::npos) {
        return std::string();
    }
    CURLU* parsed = curl_url();
    if (!parsed) {
        return std::string();
    }
    std::string host;
    // No flags are given, so libcurl does not guess a missing scheme: example.com/page is rejected
    // and gives an empty host.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* name = nullptr;
        char* portText = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK &&
            (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0)) {
            host = name;
            if (port && curl_url_get(parsed, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                *port = std::atoi(portText);
            }
        }
        curl_free(scheme);
        curl_free(name);
        curl_free(portText);
    }
    curl_url_cleanup(parsed);
    return host;
}

std::string HttpTransfer::escape(std::string const& text)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte through an unsigned char, so each byte of a UTF-8 character gets its own
    // escape. A slash is 0x2F: the high half gives 2, the low half 15 gives F, and the output is
    // %2F.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

HttpTransfer::Result HttpTransfer::perform(Request const& request, ResponseHandler const& onResponse,
                                           DataHandler const& onData)
{
    Result result;
    if (!isAllowedURL(request.url)) {
        result.errorCode = CURLE_UNSUPPORTED_PROTOCOL;
        result.errorText = "Only http and https addresses are fetched";
        return result;
    }
    if (request.secureOnly && !isSecureURL(request.url)) {
        result.errorCode = CURLE_UNSUPPORTED_PROTOCOL;
        result.errorText = "Only https addresses are fetched here (plain http only on this machine)";
        return result;
    }
    initialiseCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        result.errorText = "Could not start a transfer";
        return result;
    }

    Transfer transfer;
    transfer.curl = curl;
    transfer.request = &request;
    transfer.onResponse = &onResponse;
    transfer.onData = &onData;

    // libcurl keeps a pointer to this list rather than a copy, so it is freed only after the
    // transfer has run.
    curl_slist* headers = nullptr;
    for (auto const& header : request.headers) {
        // "Name:" with nothing after it removes a header curl would send by itself.
        std::string const line = header.second.empty() ? header.first + ":" : header.first + ": " + header.second;
        headers = curl_slist_append(headers, line.c_str());
    }

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // isSecureURL sees just the first address. This setting extends the rule to redirects, and is
    // stricter: even a request that began on plain http at localhost may only be redirected to
    // https.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, request.secureOnly ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for timeouts, which is necessary when transfers run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Requests to this machine go direct even when the environment configures a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.idleTimeoutSeconds);
    // Together with the time below, a transfer averaging under 1 byte per second for
    // idleTimeoutSeconds fails. There is no limit on the total duration, so a large but steady
    // download may run on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.idleTimeoutSeconds);
    // Lets libcurl refuse an announced length early. writeCallback counts what really arrives,
    // which covers bodies of unannounced length and gzip bodies that grow when decoded.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress reports are off by default; without this line progressCallback would not run and
    // cancelling would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.acceptGzip) {
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    if (request.method == "HEAD") {
        // Tells libcurl to expect no body. Naming HEAD as a custom method alone would leave it
        // waiting for one.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty()) {
        // The explicit size lets the body contain zero bytes. POSTFIELDS does not copy the data,
        // so the request must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }

    CURLcode const code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        // A response without a body never reaches writeCallback, so its response is delivered
        // here.
        transfer.deliverResponse();
        result.outcome = Completed;
    } else if (code == CURLE_ABORTED_BY_CALLBACK ||
               (request.cancelled && request.cancelled->load() && code == CURLE_WRITE_ERROR)) {
        result.outcome = Cancelled;
        result.errorCode = code;
        result.errorText = "Cancelled";
    } else {
        result.outcome = Failed;
        result.errorCode = code;
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.errorText = "The response is larger than allowed";
        } else if (transfer.stoppedByReceiver) {
            result.errorText = "The response could not be stored";
        } else if (code == CURLE_OUT_OF_MEMORY && !transfer.responseDelivered) {
            // libcurl refuses a header line over its limit with this code and
            // no message of its own; memory is not what ran out.
            result.errorText = "A header line of the response is longer than the 100 KB allowed";
        } else {
            // libcurl does not write a detailed message for every failure, so the general text for
            // the code stands in when the buffer is empty.
            result.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace Services
