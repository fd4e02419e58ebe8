// The languages the shipped text table offers: its header's columns that name
// a language the engine knows, in the table's order.
#pragma once

#include "TestSupport.h"

#include "Ostra/Text/TextManager.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace OstraTest {

inline std::vector<Ostra::Language> shippedLanguages()
{
    std::string const table = readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Script/KS.txt");
    std::istringstream header(table.substr(0, table.find('\n')));
    std::vector<Ostra::Language> languages;
    for (std::string column; std::getline(header, column, '\t');) {
        column.erase(std::remove(column.begin(), column.end(), '\r'), column.end());
        Ostra::Language language;
        if (Ostra::TextManager::stringToLanguage(column, language)) {
            languages.push_back(language);
        }
    }
    return languages;
}

}  // namespace OstraTest
