/*
 * Copies a file in checked stages: the source is read whole into memory and compared with the
 * expected size and digest, written in pieces to a temporary, and that temporary is measured and
 * hashed again before the rename. Each stage runs only if the one before it passed, so accept sees
 * only a file whose bytes already match.
 */
#include "services/CheckedCopy.h"

#include "services/Digest.h"
#include "services/SafeFiles.h"

#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <algorithm>

namespace Services {

CheckedCopy::Result CheckedCopy::run(std::string const& source, std::string const& destination,
                                     std::string& problem) const
{
    std::string bytes;
    if (!readFileLimited(source, maxBytes, bytes) || bytes.empty()) {
        problem = "it cannot be read";
        return Refused;
    }
    std::string const digest = sha256Hex(bytes.data(), bytes.size());
    uint64_t const wantedSize = expectedSize != 0 ? expectedSize : bytes.size();
    // sha256Hex returns lower case, so the expected text is lowered to match. If hashing failed,
    // the digest is empty and cannot equal that of the copy, so the run ends in a refusal.
    std::string const wantedDigest = expectedSHA256.empty() ? digest : Ostra::StringHelper::toLower(expectedSHA256);
    if (bytes.size() != wantedSize) {
        problem = "its size is not the expected one";
        return Refused;
    }
    if (digest != wantedDigest) {
        problem = "its digest is not the expected one";
        return Refused;
    }
    Platform::FileWriter out;
    if (!out.open(destination)) {
        problem = "the temporary file cannot be made";
        return Refused;
    }
    // At least one byte per piece, as a chunk of 0 would never advance the loop.
    size_t const chunk = static_cast<size_t>(std::max<uint64_t>(chunkBytes, 1));
    for (size_t done = 0; done < bytes.size();) {
        size_t const part = std::min(chunk, bytes.size() - done);
        if (!out.write(bytes.data() + done, part)) {
            problem = "the temporary file cannot be written";
            return Refused;
        }
        done += part;
        // Also called after the last piece, so a complete copy can still be stopped: 600 KiB in
        // 256 KiB pieces reports 256, 512 and 600 KiB.
        if (progress && !progress(done, bytes.size())) {
            problem = "the copy was stopped";
            return Stopped;  // the temporary goes with `out`
        }
    }
    // What reached the disk is checked again, not what was read.
    uint64_t size = 0;
    std::string copied;
    std::string const temporary = out.temporaryPath();
    if (!entrySize(temporary, size) || size != wantedSize) {
        problem = "the copy's size is not the expected one";
    } else if (!sha256OfFile(temporary, copied) || copied != wantedDigest) {
        problem = "the copy's digest is not the expected one";
    } else if (accept && !accept(temporary)) {
        problem = acceptProblem;
    } else if (!out.commit()) {
        problem = "it could not be renamed";
    } else {
        return Copied;
    }
    // Reached by each failed check above, including a failed rename.
    out.abandon();
    return Refused;
}

}  // namespace Services
