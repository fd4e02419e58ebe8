// JXOError — the error record of the maker's services: a domain, an integer
// code and a readable description. Errors are values: they are copied into
// delegate calls and notifications, never thrown.
#pragma once

#include <map>
#include <string>

// The domains the services use.
extern char const* const kJXOCocoaErrorDomain;     // "NSCocoaErrorDomain": catalogue, file and network-state errors
extern char const* const kEasyURLErrorDomain;      // "EasyURLErrorDomain": transfer errors (libcurl's code)
extern char const* const kEasyHTTPErrorDomain;     // "EasyHTTPErrorDomain": the server answered an error status (code = status)
extern char const* const kJXODownloadErrorDomain;  // "JXODownloadErrorDomain": a download that arrived but cannot be used

// userInfo keys.
extern char const* const kJXOErrorURLKey;  // "NSURL": the address the failed request went to

// Codes of kJXOCocoaErrorDomain and kJXODownloadErrorDomain.
enum JXOErrorCode {
    JXOErrorNetworkNotReachable = 400,       // "Network not reachable"
    JXOErrorCannotCreateDestination = 666,   // "Unable to create destination file for writing"
    JXOErrorCannotWriteSaveFile = 701,       // "Unable to write save file"
    JXOErrorRestoreFailed = 702,             // restore failures
    JXOErrorSizeMismatch = 801,              // the file's size is not the catalogue's
    JXOErrorDigestMismatch = 802,            // the file's digest is not the catalogue's
    JXOErrorNotAZip = 803,                   // "Attempted to unzip file of type ..."
    JXOErrorUnpackFailed = 804,              // the archive could not be unpacked safely
    JXOErrorBadDestination = 805,            // a file name that leaves the home folder
    JXOErrorBadAddress = 806,                // not an address content may come from
    JXOErrorNoDigest = 807,                  // the catalogue lists no digest to check the content by
    JXOErrorMalformedReply = 808,            // a service's reply is not what it must be (no list, say)
    JXOErrorNoSpace = 809,                   // larger than the device can hold
};

struct JXOError {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
    // Further facts about the failure by key (kJXOErrorURLKey, ...).
    std::map<std::string, std::string> userInfo;

    JXOError() {}
    JXOError(std::string const& errorDomain, int errorCode, std::string const& description)
        : domain(errorDomain), code(errorCode), localizedDescription(description)
    {
    }

    // "<description> (<domain> <code>)".
    std::string description() const;
};
