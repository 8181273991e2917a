#pragma once
// The game's statistics web component: sends the statistics records of
// online races and of the single-player progress, asks for leaderboards, and
// keeps the last leaderboard as a table of entries with the player's own
// rank. Replies to its requests arrive with their code raised by 500. The
// screens poll GetState every frame; nothing waits.
#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "zorvex/video/ITexture.h"

// An integer field that holds no value.
constexpr int kStatsNotSet = -666666;
// A lap time of 0 or below goes out as 59:59.999.
constexpr int kStatsNoLapTime = 3599999;

enum GameStatsState {
    kStatsRecordSent = 0,
    kStatsRecordAccepted = 1,
    kStatsOwnRankAsked = 2,
    kStatsOwnRankReceived = 3,
    kStatsListAsked = 4,
    kStatsListReceived = 5,
    kStatsFailed = 6,
};

class GameStatsComponent : public QVTovrinWebComponent {
public:
    using TextureRef = boost::intrusive_ptr<zorvex::video::ITexture>;

    GameStatsComponent();
    ~GameStatsComponent() override;

    bool SendGetScores(int field, int count);
    bool SendGetScoresWithOwnRank(int field, int count, int x);
    // The fifth argument is accepted for the callers and not sent.
    bool SendMultiplayerStats(int experience, int mpRaces, int wins, int rabbit, int buy);
    bool SendSinglePlayerStats(int cash, int spRaces, int drift, const int (&laps)[8]);

    void ParseResponse(int code) override;
    void ParseError(int code) override;

    // The two list replies' bodies ('|'-separated fields after the status).
    void ParseScoreList(const std::string& body);
    void ParseScoreListWithOwnRank(const std::string& body);

    int GetState() const { return m_statsState; }
    void SetState(int state) { m_statsState = state; }
    int GetOwnRank() const { return m_ownRank; }
    const char* GetOwnName() const { return m_ownName ? m_ownName->c_str() : nullptr; }
    int GetOwnScore() const { return m_ownScore == kStatsNotSet ? 0 : m_ownScore; }
    int GetEntryCount() const { return m_entryNames.empty() ? 0 : m_entryCount; }
    const char* GetEntryName(int i) const;
    const char* GetEntryCountry(int i) const;
    int GetEntryRank(int i) const;
    int GetEntryScore(int i) const;
    TextureRef GetEntryTexture(int i) const;
    void SetEntryTexture(int i, const TextureRef& texture);

    static int GetExperienceReward(int position, int players);

    void Clear();
    void ReleaseEntryTextures();

private:
    bool ValidEntry(int i) const { return i >= 0 && i < GetEntryCount(); }
    // Creates the arrays for n entries and reads them from fields first, first + 1, ...
    void ReadEntries(const std::vector<std::string>& fields, std::size_t first, int count);

    int m_statsState = kStatsRecordSent;
    int m_entryCount = kStatsNotSet;
    std::vector<std::string> m_entryNames;
    std::vector<int> m_entryRanks;
    std::vector<std::string> m_entryCountries;
    std::vector<int> m_entryScores;
    std::vector<TextureRef> m_entryTextures;
    int m_ownRank = kStatsNotSet;
    std::unique_ptr<std::string> m_ownName;
    int m_ownScore = kStatsNotSet;
};
