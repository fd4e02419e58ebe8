/*
 * Defines the error domain and key strings that the header declares, and builds an error's text,
 * such as "Network not reachable (NSCocoaErrorDomain 400)".
 */
#include "services/ServiceError.h"

#include "Ostra/Utilities/StringHelper.h"

char const* const kJXOCocoaErrorDomain = "NSCocoaErrorDomain";
char const* const kEasyURLErrorDomain = "EasyURLErrorDomain";
char const* const kEasyHTTPErrorDomain = "EasyHTTPErrorDomain";
char const* const kJXODownloadErrorDomain = "JXODownloadErrorDomain";
char const* const kJXOErrorURLKey = "NSURL";

std::string JXOError::description() const
{
    return localizedDescription + " (" + domain + " " + Ostra::StringHelper::intToStr(code) + ")";
}
