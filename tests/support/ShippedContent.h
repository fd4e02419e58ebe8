// Serves the repository's content folder to the file and texture managers for
// the life of one object, quietly (fatal messages only), and leaves the
// managers and the log's threshold as they were before.
#pragma once

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Data/ValueTweaker.h"

#include <string>

namespace OstraTest {

class ShippedContent {
public:
    ShippedContent() : mSeverity(Ostra::Logger::mMinimalSeverityToLog)
    {
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                           1);
        Ostra::TextureManager::resetForTests();
    }
    ~ShippedContent()
    {
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::ValueTweaker::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }
    ShippedContent(ShippedContent const&) = delete;
    ShippedContent& operator=(ShippedContent const&) = delete;

private:
    int mSeverity;
};

}  // namespace OstraTest
