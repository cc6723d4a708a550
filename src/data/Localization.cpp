/*
 * Stores the chosen language number and passes it to listeners, and separately looks up component
 * texts parsed from a translation file. The two classes share no state, so a language change does
 * not move the localizer's index by itself. Loading selects the first section, so choose another
 * index afterwards.
 */
#include "src/data/Localization.h"

#include "platform/core/Exceptions.h"

#include <algorithm>
#include <fstream>

namespace sup055 {

TsiLangDispatcher::TsiLangDispatcher() : names_{"Portuguese", "Spanish", "English"}, name_(names_[0])
{
}

void TsiLangDispatcher::SetActiveLanguage(int number)
{
    // A number outside 1 to 3 is still stored and broadcast, while name_ keeps the last valid
    // name.
    active_ = number;
    if (number >= 1 && number <= static_cast<int>(names_.size()))
        name_ = names_[static_cast<size_t>(number - 1)];
    // A listener must not call AddListener here: growing the vector would invalidate this loop.
    for (const auto& listener : listeners_)
        listener(number);
}

int TsiLangDispatcher::AddListener(std::function<void(int)> listener)
{
    listeners_.push_back(std::move(listener));
    return static_cast<int>(listeners_.size()) - 1;
}

void TcxLocalizer::LoadFromFile(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw zorva::Exception("Cannot open file \"" + fileName + "\"");
    // Parsed apart from languages_, so a malformed line throws with the earlier texts and index
    // intact.
    std::vector<Language> languages;
    std::string line;
    int lineNo = 0;
    while (std::getline(file, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
        if (line[first] == '[') {
            const auto close = line.find(']', first);
            if (close == std::string::npos)
                throw zorva::Exception(fileName + ", line " + std::to_string(lineNo) +
                                       ": section without ']'");
            languages.push_back({line.substr(first + 1, close - first - 1), {}});
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || languages.empty())
            throw zorva::Exception(fileName + ", line " + std::to_string(lineNo) +
                                   ": expected [language] or name=text");
        // Spaces around '=' are kept: "  a = b" stores " b" under "a ". A repeated name in a
        // section takes the later text.
        languages.back().texts[line.substr(first, eq - first)] = line.substr(eq + 1);
    }
    languages_ = std::move(languages);
    index_ = languages_.empty() ? -1 : 0;
}

void TcxLocalizer::SetLanguageIndex(int index)
{
    index_ = languages_.empty() ? -1 : std::clamp(index, 0, LanguageCount() - 1);
}

std::string TcxLocalizer::Translate(const std::string& resource, const std::string& builtIn) const
{
    if (!Active || index_ < 0) return builtIn;
    const auto& texts = languages_[static_cast<size_t>(index_)].texts;
    const auto it = texts.find(resource);
    return it == texts.end() ? builtIn : it->second;
}

} // namespace sup055
