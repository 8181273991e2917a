#pragma once
// The localised-text service as the data tables and the save manager use it:
// the current language and text lookup by text id (section << 16 | index).
// The game installs its text manager here; until then a stand-in keeps the
// language number and has no texts.
class TextSeam {
public:
    virtual ~TextSeam() = default;
    virtual int GetLanguage() const { return m_language; }
    // Stores the language number without reloading.
    virtual void SetLanguage(int language) { m_language = language; }
    // Unloads the loaded text sections and loads them in the current language.
    virtual void ReloadLanguage() {}
    // The text of an id; null when there is none.
    virtual const char* GetString(int textId) const {
        (void)textId;
        return nullptr;
    }

private:
    int m_language = 1;
};

// The installed service (never null: the stand-in when none is installed).
TextSeam& GetTextSeam();
// Installs a service (not owned); null restores the stand-in.
void SetTextSeam(TextSeam* seam);
