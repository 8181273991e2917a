#pragma once
// The leaderboard web component: score submissions, a page of ranks (with
// or without the user's own entry), and the ranks around the user.
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"

// Marks a count, rank or score the service did not give.
constexpr int kQVNoRankData = -666666;

class QVTovrinLeaderboard : public QVTovrinWebComponent {
public:
    QVTovrinLeaderboard();
    ~QVTovrinLeaderboard() override = default;

    void ParseResponse(int code) override;

    bool sendHighscore(int score, int l, int t, bool oldForm);
    bool sendMultipleHighscores(const char* scoresText, bool oldForm);
    bool sendRankGet(int l, int x, int p, int t, int c, bool oldForm);
    bool sendRankGetAroundPlayer_new(int l, int p, int t, bool oldForm);
    // Appends one score and its extra values to a scores text.
    static void appendHighscoreFields(std::string& text, int score, int l, int t, const int* extras, int count);

    void parseRankList(const char* text, int length);
    void parseAroundList(const char* text, int length);
    void clearRanks();

    int getOwnRank() const { return m_ownRank; }
    const char* getOwnName() const { return m_hasOwnName ? m_ownName.c_str() : nullptr; }
    int getOwnScore() const { return m_ownScore; }
    const int* getOwnExtras() const { return m_ownExtras.empty() ? nullptr : m_ownExtras.data(); }
    int getEntryCount() const { return m_entryCount == kQVNoRankData ? -1 : m_entryCount; }
    bool getEntry(int index, const char** name, int* rank, int* score, const int** extras, int* k) const;
    const char* getEntryName(int index) const;
    const char* getEntryText(int index) const;
    int getEntryRank(int index) const;
    int getEntryScore(int index) const;
    const int* getEntryExtras(int index) const;
    bool getTextFlag() const { return m_textFlag; }

private:
    struct Entry {
        std::string name, text;
        int rank = 0;
        int score = 0;
        std::vector<int> extras;
    };
    bool Valid(int i) const { return i >= 0 && static_cast<std::size_t>(i) < m_entries.size(); }

    int m_entryCount = kQVNoRankData;
    std::vector<Entry> m_entries;
    int m_k = 0;
    int m_ownRank = kQVNoRankData;
    int m_ownScore = kQVNoRankData;
    std::vector<int> m_ownExtras;
    std::string m_ownName;
    bool m_hasOwnName = false;
    bool m_textFlag = false;
};
