// The language dispatcher and the component-text localizer of the shared data module.
//
// TsiLangDispatcher records the user-interface language the host chose (1 Portuguese, 2 Spanish,
// 3 English) and tells every registered translation component when it changes.
//
// TcxLocalizer holds the texts of the grid and editor components for one language, loaded from a
// translation file. The file format is ours, INI-like and UTF-8:
//
//     ; a comment
//     [Português]                  one section per language, in order (index 0, 1, ...)
//     sdxGridNoDataInfo=<Sem dados>   one line per text: resource name, '=', translated text
//
// `SetLanguageIndex` clamps to the languages present (a file with one language uses it; a file
// with none translates nothing). Until `Active` is set, `Translate` returns the built-in text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sup055 {

class TsiLangDispatcher {
public:
    TsiLangDispatcher();
    int ActiveLanguage() const { return active_; }
    // Broadcasts the number to the registered components; names it when it is 1 to 3.
    void SetActiveLanguage(int number);
    const std::string& LanguageName() const { return name_; }
    const std::vector<std::string>& LangNames() const { return names_; }
    int AddListener(std::function<void(int)> listener);

private:
    std::vector<std::string> names_;
    std::vector<std::function<void(int)>> listeners_;
    int active_ = 1;
    std::string name_;
};

class TcxLocalizer {
public:
    // EConvertError-free: raises zorva::Exception when the file cannot be read or is malformed.
    void LoadFromFile(const std::string& fileName);
    int LanguageCount() const { return static_cast<int>(languages_.size()); }
    const std::string& LanguageName(int index) const
    {
        return languages_.at(static_cast<size_t>(index)).name;
    }
    void SetLanguageIndex(int index);
    int LanguageIndex() const { return index_; }
    bool Active = false;
    std::string Translate(const std::string& resource, const std::string& builtIn) const;

private:
    struct Language {
        std::string name;
        std::map<std::string, std::string> texts;
    };
    std::vector<Language> languages_;
    int index_ = -1;
};

} // namespace sup055
