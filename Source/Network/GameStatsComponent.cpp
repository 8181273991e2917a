/*
 * Builds '|'-separated requests for leaderboards and statistics records, and turns the replies
 * into a table held in parallel vectors. Each Send method sets the state before it posts;
 * ParseResponse or ParseError later moves it on, which is what a polling caller sees. Both
 * leaderboard parsers split the body into fields, work out how many four-field entries follow the
 * header, and hand over to ReadEntries. Clear empties the table before a new leaderboard request
 * and again before its reply is stored.
 */
#include "Network/GameStatsComponent.h"

#include <cstdio>

#include "Online/QVX.h"
#include "application/Game.h"
#include "ui/Sprite.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kRequestRecord = 101;
constexpr int kRequestScoresWithOwnRank = 112;
constexpr int kRequestScores = 113;
// Replies come back with their code raised by 500.
constexpr int kReplyOffset = 500;
// Texts taken from a reply are cut to this many bytes.
constexpr std::size_t kReplyTextLimit = 255;

// The body's '|'-separated fields; the count of '|' is fields.size() - 1.
std::vector<std::string> SplitFields(const std::string& body) {
    std::vector<std::string> fields(1);
    for (const char c : body) {
        if (c == '\0') break;
        if (c == '|')
            fields.emplace_back();
        else if (fields.back().size() < kReplyTextLimit)
            fields.back() += c;
    }
    return fields;
}

const std::string& Field(const std::vector<std::string>& fields, std::size_t i) {
    // Static because the function returns a reference, which must outlive the call. A missing
    // field thus reads as empty text.
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

int FieldInt(const std::vector<std::string>& fields, std::size_t i) { return QVXAtoi(Field(fields, i).c_str()); }

} // namespace

GameStatsComponent::GameStatsComponent() {
    LoadServerAddress();
    CreateHttp();
}

GameStatsComponent::~GameStatsComponent() { Clear(); }

bool GameStatsComponent::SendGetScores(int field, int count) {
    Clear();
    m_statsState = kStatsListAsked;
    char text[kQVXRequestBufferSize] = {};
    std::snprintf(text, sizeof text, "g|%d|i|%d|u|%s|field|%d|p|%d|", kRequestScores, m_gameId, m_user ? m_user : "",
                  field, count);
    return SendByPost(text) == 1;
}

bool GameStatsComponent::SendGetScoresWithOwnRank(int field, int count, int x) {
    Clear();
    m_statsState = kStatsOwnRankAsked;
    char text[kQVXRequestBufferSize] = {};
    std::snprintf(text, sizeof text, "g|%d|i|%d|u|%s|field|%d|p|%d|x|%d|", kRequestScoresWithOwnRank, m_gameId,
                  m_user ? m_user : "", field, count, x);
    return SendByPost(text) == 1;
}

// Does not call Clear, so a leaderboard already loaded stays readable while the record is sent.
bool GameStatsComponent::SendMultiplayerStats(int experience, int mpRaces, int wins, int rabbit, int /*buy*/) {
    m_statsState = kStatsRecordSent;
    char text[kQVXRequestBufferSize] = {};
    std::snprintf(text, sizeof text, "g|%d|i|%d|u|%s|bt|%d|xp|%d|mpraces|%d|wins|%d|rabbit|%d|buy|%d|", kRequestRecord,
                  m_gameId, m_user ? m_user : "", 1, experience, mpRaces, wins, rabbit, 1);
    return SendByGet(text) == 1;
}

bool GameStatsComponent::SendSinglePlayerStats(int cash, int spRaces, int drift, const int (&laps)[8]) {
    m_statsState = kStatsRecordSent;
    int lap[8];
    // Works on a copy, leaving the caller's laps unchanged: {0, 65000, ...} is sent as 3599999,
    // 65000 and so on.
    for (int i = 0; i < 8; ++i) lap[i] = laps[i] <= 0 ? kStatsNoLapTime : laps[i];
    char text[kQVXRequestBufferSize] = {};
    std::snprintf(text, sizeof text,
                  "g|%d|i|%d|u|%s|bt|%d|cash|%d|spraces|%d|drift|%d|blap1|%d|blap2|%d|blap3|%d|blap4|%d|blap5|%d|"
                  "blap6|%d|blap7|%d|blap8|%d|",
                  kRequestRecord, m_gameId, m_user ? m_user : "", 0, cash, spRaces, drift, lap[0], lap[1], lap[2],
                  lap[3], lap[4], lap[5], lap[6], lap[7]);
    return SendByGet(text) == 1;
}

void GameStatsComponent::ParseResponse(int code) {
    const std::string body(Body());
    switch (code) {
    case kRequestScoresWithOwnRank + kReplyOffset:
        // Drops the previous table and own rank, because the parser may return without writing
        // either. The state set next says only that a reply came; GetEntryCount can still be 0.
        Clear();
        m_statsState = kStatsOwnRankReceived;
        ParseScoreListWithOwnRank(body);
        break;
    case kRequestScores + kReplyOffset:
        Clear();
        m_statsState = kStatsListReceived;
        ParseScoreList(body);
        break;
    case kRequestRecord + kReplyOffset:
        m_statsState = kStatsRecordAccepted;
        break;
    default:
        break;
    }
}

// Neither the code nor the text is kept, so the state is the only sign of failure. The table is
// left as it was.
void GameStatsComponent::ParseError(int /*code*/) {
    char error[kQVFieldBufferSize];
    NextField(error, sizeof error);
    m_statsState = kStatsFailed;
}

// Requires count > 0, which both callers check: a negative count would turn into a huge size in
// assign. All five vectors get the same length, since ValidEntry makes one index check serve them
// all. Textures start empty and are filled through SetEntryTexture.
void GameStatsComponent::ReadEntries(const std::vector<std::string>& fields, std::size_t first, int count) {
    m_entryCount = count;
    m_entryNames.assign(count, std::string());
    m_entryRanks.assign(count, 0);
    m_entryCountries.assign(count, std::string());
    m_entryScores.assign(count, 0);
    m_entryTextures.assign(count, TextureRef());
    for (int i = 0; i < count; ++i) {
        // An entry is rank, name, country, score. With first = 6, entry 2 starts at 6 + 8 = 14 and
        // its score is field 17.
        const std::size_t at = first + 4 * static_cast<std::size_t>(i);
        m_entryRanks[i] = FieldInt(fields, at);
        m_entryNames[i] = Field(fields, at + 1);
        m_entryCountries[i] = Field(fields, at + 2);
        m_entryScores[i] = FieldInt(fields, at + 3);
    }
}

void GameStatsComponent::ParseScoreList(const std::string& body) {
    const std::vector<std::string> fields = SplitFields(body);
    // "1|Ann|FR|900|" splits into 5 fields, and 5 / 4 = 1 entry; the division discards the empty
    // field after the last '|'.
    const int count = static_cast<int>(fields.size() / 4); // ('|' count + 1) / 4
    if (count > 0) ReadEntries(fields, 0, count);
}

void GameStatsComponent::ParseScoreListWithOwnRank(const std::string& body) {
    const std::vector<std::string> fields = SplitFields(body);
    // Index of the first entry's field. It is 2 after "y|n", 6 after "y" with own-rank data, and 1
    // after "n"; any other first field ends the parse with no entries.
    std::size_t header = 0;
    if (Field(fields, 0) == "y") {
        if (Field(fields, 1) == "n") {
            header = 2;
        } else {
            header = 6;
            const int rank = FieldInt(fields, 1);
            // A negative rank means no own result is stored, but the six header fields are still
            // skipped and the entries are read.
            if (rank < 0) {
                m_ownRank = kStatsNotSet;
                m_ownScore = kStatsNotSet;
            } else {
                m_ownRank = rank;
                m_ownName = std::make_unique<std::string>(Field(fields, 3));
                m_ownScore = FieldInt(fields, 4);
            }
        }
    } else if (Field(fields, 0) == "n") {
        header = 1;
    } else {
        return;
    }
    // Signed arithmetic matters for short bodies: a lone "y" has 0 bars and header 6, so (0 - 5) /
    // 4 gives -1 and nothing is read. For "y|n|1|Ann|FR|900|" it is (6 - 1) / 4 = 1.
    const long bars = static_cast<long>(fields.size()) - 1;
    const long count = (bars - (static_cast<long>(header) - 1)) / 4;
    if (count > 0) ReadEntries(fields, header, static_cast<int>(count));
}

const char* GameStatsComponent::GetEntryName(int i) const {
    return ValidEntry(i) ? m_entryNames[i].c_str() : nullptr;
}

const char* GameStatsComponent::GetEntryCountry(int i) const {
    return ValidEntry(i) ? m_entryCountries[i].c_str() : nullptr;
}

// An invalid index gives -1 here but 0 from GetEntryScore, so a score of 0 alone does not show
// that the entry is missing.
int GameStatsComponent::GetEntryRank(int i) const { return ValidEntry(i) ? m_entryRanks[i] : -1; }

int GameStatsComponent::GetEntryScore(int i) const { return ValidEntry(i) ? m_entryScores[i] : 0; }

GameStatsComponent::TextureRef GameStatsComponent::GetEntryTexture(int i) const {
    return ValidEntry(i) ? m_entryTextures[i] : TextureRef();
}

void GameStatsComponent::SetEntryTexture(int i, const TextureRef& texture) {
    if (!texture || !ValidEntry(i)) return;
    m_entryTextures[i] = texture;
}

// Adds a part for the finishing position to a part for the number of players: third of four gives
// 150 + 60 = 210. If either argument is outside 1 to 10, the result is a flat 250. The two are not
// compared with each other.
int GameStatsComponent::GetExperienceReward(int position, int players) {
    static constexpr int kByPosition[10] = {250, 200, 150, 100, 50, 50, 50, 50, 50, 50};
    static constexpr int kByPlayers[10] = {30, 30, 45, 60, 75, 90, 105, 120, 135, 150};
    if (position < 1 || position > 10 || players < 1 || players > 10) return 250;
    return kByPosition[position - 1] + kByPlayers[players - 1];
}

void GameStatsComponent::ReleaseEntryTextures() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    // The count is the marker for a loaded table, so with none loaded only the driver's unused
    // resources are released.
    if (m_entryCount != kStatsNotSet) {
        zorvex::video::CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
        for (TextureRef& texture : m_entryTextures) RemoveTexture(manager, texture);
    }
    if (driver) driver->releaseUnusedResources();
}

void GameStatsComponent::Clear() {
    m_entryNames.clear();
    m_entryRanks.clear();
    m_entryCountries.clear();
    m_entryScores.clear();
    // Must run before m_entryTextures is emptied and m_entryCount is reset, because it checks that
    // count and walks that vector. After either step the textures would no longer be passed to
    // RemoveTexture.
    ReleaseEntryTextures();
    m_entryTextures.clear();
    m_entryCount = kStatsNotSet;
    m_ownRank = kStatsNotSet;
    m_ownScore = kStatsNotSet;
    m_ownName.reset();
}
