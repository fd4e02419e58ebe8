// Feeds the backend reply reader what a server (or anything between it and
// us) could send: XML or binary property lists, truncated, cyclic or huge.
// Whatever is read is then queried the way a call object queries its reply,
// handed to a connection's standard reply fields and written out as event
// JSON, all of which must hold for any reply that got in.
#include "services/Analytics.h"
#include "services/BackendConnection.h"
#include "services/BackendReply.h"

#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void silence(void*, char const*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const quiet = []() {
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        xmlSetGenericErrorFunc(nullptr, silence);
        return true;
    }();
    (void)quiet;
    static std::shared_ptr<JXOBackendConnection> const connection =
        JXOBackendConnection::initWithURL("https://backend.invalid/", "key", "secret");

    Services::PlistValue reply;
    bool const parsed = Services::parseBackendReply(reinterpret_cast<char const*>(data), size, reply);
    if (!parsed) {
        OSTRA_ASSERT(reply.type() == Services::PlistValue::Null);
        return 0;
    }
    Services::PlistValue const* dictionary = reply.type() == Services::PlistValue::Dictionary ? &reply : nullptr;
    connection->_processStandardResponseFields(dictionary);
    Services::PlistValue const* status = dictionary ? dictionary->valueForKey("status") : nullptr;
    Services::PlistValue const* code = status ? status->valueForKey("code") : nullptr;
    if (code) {
        (void)code->asInteger();
    }
    std::string const json = JXOJSON(&reply);
    OSTRA_ASSERT(!json.empty());
    return 0;
}
