/*
 * Sends scores and rank queries as "key|value|" texts and turns the '|'-separated replies into
 * entries that the getters read. ParseResponse chooses the parser by request code, and the rank
 * replies replace everything held before. m_textFlag links the two halves: the rank sends set it,
 * and parseRankList relies on it to know how many fields an entry has. m_k, the number of extra
 * values per entry, affects the field layout in the same way.
 */
#include "Online/QVTovrinLeaderboard.h"

#include <algorithm>

#include "Online/QVTovrinRequest.h"
#include "Online/QVX.h"

QVTovrinLeaderboard::QVTovrinLeaderboard() {
    LoadServerAddress();
    CreateHttp();
}

// A negative l leaves its field out: score 500 with t 0 gives "t|0|s|500|", and with l 2 it gives
// "l|2|t|0|s|500|".
bool QVTovrinLeaderboard::sendHighscore(int score, int l, int t, bool oldForm) {
    std::string text = RequestHead(oldForm ? kQVXReqHighscore : kQVXReqMultipleHighscores);
    if (l < 0)
        QVXAppendf(text, "t|%d|s|%d|", t, score);
    else
        QVXAppendf(text, "l|%d|t|%d|s|%d|", l, t, score);
    return SendRequest(text, "QVTovrinUser::sendHighscore before String2Blob -> buffer = %s\n");
}

bool QVTovrinLeaderboard::sendMultipleHighscores(const char* scoresText, bool oldForm) {
    std::string text = RequestHead(oldForm ? kQVXReqHighscore : kQVXReqMultipleHighscores);
    // The text is appended unchanged, so it must already be in the field form that
    // appendHighscoreFields writes.
    if (scoresText) text += scoresText;
    return SendRequest(text, "QVTovrinUser::sendMultipleHighscores before String2Blob -> buffer = %s\n");
}

// The main score goes out as sl 0 and extras[i - 1] as sl i, each with l and t repeated. Score 90
// with one extra 7, l 1 and t 0 gives "l|1|t|0|sl|0|s|90|l|1|t|0|sl|1|s|7|". With null extras,
// count is ignored.
void QVTovrinLeaderboard::appendHighscoreFields(std::string& text, int score, int l, int t, const int* extras,
                                                int count) {
    QVXAppendf(text, "l|%d|t|%d|sl|0|s|%d|", l, t, score);
    for (int i = 1; extras && i <= count; ++i) QVXAppendf(text, "l|%d|t|%d|sl|%d|s|%d|", l, t, i, extras[i - 1]);
}

bool QVTovrinLeaderboard::sendRankGet(int l, int x, int p, int t, int c, bool oldForm) {
    std::string text = RequestHead(oldForm ? kQVXReqRankGet : kQVXReqRankGet2);
    QVXAppendf(text, "p|%d|t|%d|x|%d|c|%d|", p, t, x, c);
    if (l >= 0) QVXAppendf(text, "l|%d|", l);
    // Must match the request under way, because the reply does not say whether entries carry a
    // text. getEntryText also checks it, so changing it affects entries already held.
    m_textFlag = c != 0;
    return SendRequest(text, "QVTovrinUser::sendRankGet before String2Blob -> buffer = %s\n");
}

bool QVTovrinLeaderboard::sendRankGetAroundPlayer_new(int l, int p, int t, bool oldForm) {
    std::string text = RequestHead(oldForm ? kQVXReqRankGetAroundPlayer : kQVXReqRankGetAroundPlayer2);
    QVXAppendf(text, "p|%d|t|%d|", p, t);
    if (l >= 0) QVXAppendf(text, "l|%d|", l);
    m_textFlag = false;
    return SendRequest(text, "QVTovrinUser::sendRankGetAroundPlayer_new before String2Blob -> buffer = %s\n");
}

// Leaves m_textFlag and m_k alone, since the parser that runs next needs them.
void QVTovrinLeaderboard::clearRanks() {
    m_entries.clear();
    m_ownExtras.clear();
    m_ownName.clear();
    m_hasOwnName = false;
    m_entryCount = kQVNoRankData;
    m_ownRank = kQVNoRankData;
    m_ownScore = kQVNoRankData;
}

namespace {
int Separators(const char* text, int length) {
    return static_cast<int>(std::count(text, text + length, '|'));
}
} // namespace

// Expects cleared state, because extras are appended. A reply starts with "y" and the user's own
// block, or with "n" and the entries directly; anything else is ignored.
void QVTovrinLeaderboard::parseRankList(const char* text, int length) {
    if (!text || length <= 0) return;
    const QVXFields f(text, static_cast<std::size_t>(length));
    const int entrySize = m_k + (m_textFlag ? 4 : 3);
    std::size_t start = 0;
    int ownBlock = 0;
    if (f.Is(0, "y")) {
        const int own = f.Int(1);
        // A negative own rank means no own values are stored, but the block still takes up fields
        // that must be skipped.
        if (own < 0) {
            start = static_cast<std::size_t>(m_k) + 4;
            ownBlock = m_k + 3;
        } else {
            m_ownRank = own;
            // Fields 0 and 1 are the marker and own rank; field 2 is not stored.
            std::size_t at = 3;
            if (m_textFlag) {
                m_ownName = f.Text(at++);
                m_hasOwnName = true;
            }
            m_ownScore = f.Int(at++);
            for (int e = 0; e < m_k; ++e) m_ownExtras.push_back(f.Int(at++));
            start = at;
            ownBlock = entrySize - 1;
        }
    } else if (f.Is(0, "n")) {
        start = 1;
    } else {
        return;
    }
    // The division drops the separators left over from the leading fields. With m_k 0 and no
    // texts, "y|5|A|900|1|B|950|2|C|940" has 9 separators and ownBlock 2, so (9 - 2) / 3 gives 2
    // entries, with or without a final '|'.
    const int count = (Separators(text, length) - ownBlock) / entrySize;
    // m_entryCount keeps its marker here, so getEntryCount returns -1 for an empty list, not 0.
    if (count <= 0) return;
    m_entries.resize(static_cast<std::size_t>(count));
    std::size_t at = start;
    for (Entry& entry : m_entries) {
        entry.rank = f.Int(at++);
        entry.name = f.Text(at++);
        if (m_textFlag) entry.text = f.Text(at++);
        entry.score = f.Int(at++);
        for (int e = 0; e < m_k; ++e) entry.extras.push_back(f.Int(at++));
    }
    m_entryCount = count;
}

// This reply has no marker or own block, so entries start at field 0. An entry counts only once
// its last field is closed: "1|A|10|2|B|9|" has 6 separators, which makes 2 entries of 3 fields.
// State must be cleared first, as for parseRankList.
void QVTovrinLeaderboard::parseAroundList(const char* text, int length) {
    if (!text || length <= 0) return;
    const QVXFields f(text, static_cast<std::size_t>(length));
    const int count = Separators(text, length) / (m_k + 3);
    if (count <= 0) return;
    m_entries.resize(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (Entry& entry : m_entries) {
        entry.rank = f.Int(at++);
        entry.name = f.Text(at++);
        entry.score = f.Int(at++);
        for (int e = 0; e < m_k; ++e) entry.extras.push_back(f.Int(at++));
    }
    m_entryCount = count;
}

void QVTovrinLeaderboard::ParseResponse(int code) {
    switch (code) {
    case kQVXReqHighscore:
    case kQVXReqMultipleHighscores:
        // Submitting a score updates only the own rank, from the fourth field of the body; entries
        // from an earlier rank reply stay.
        m_ownRank = QVXFields(Body()).Int(3);
        break;
    case kQVXReqRankGet:
    case kQVXReqRankGet2:
        // Clearing comes first because the parsers append and may return early, which would
        // otherwise leave old ranks showing. Success is reported after parsing, so the observer
        // can read the new entries, and also when the list was empty.
        clearRanks();
        parseRankList(m_cursor, RestLength());
        break;
    case kQVXReqRankGetAroundPlayer:
    case kQVXReqRankGetAroundPlayer2:
        clearRanks();
        parseAroundList(m_cursor, RestLength());
        break;
    default:
        break;
    }
    ReportSuccess(code);
}

// Any output pointer may be null. With m_k 0, *extras is not written, so callers should look at *k
// first. The returned pointers belong to the entry and end with the next clearRanks.
bool QVTovrinLeaderboard::getEntry(int index, const char** name, int* rank, int* score, const int** extras,
                                   int* k) const {
    if (!Valid(index)) return false;
    const Entry& entry = m_entries[static_cast<std::size_t>(index)];
    if (name) *name = entry.name.c_str();
    if (rank) *rank = entry.rank;
    if (score) *score = entry.score;
    if (k) *k = m_k;
    if (extras && m_k > 0) *extras = entry.extras.data();
    return true;
}

const char* QVTovrinLeaderboard::getEntryName(int index) const {
    return Valid(index) ? m_entries[static_cast<std::size_t>(index)].name.c_str() : nullptr;
}
const char* QVTovrinLeaderboard::getEntryText(int index) const {
    return Valid(index) && m_textFlag ? m_entries[static_cast<std::size_t>(index)].text.c_str() : nullptr;
}
int QVTovrinLeaderboard::getEntryRank(int index) const {
    return Valid(index) ? m_entries[static_cast<std::size_t>(index)].rank : -1;
}
int QVTovrinLeaderboard::getEntryScore(int index) const {
    // A bad index gives kQVNoRankData here but -1 from getEntryRank.
    return Valid(index) ? m_entries[static_cast<std::size_t>(index)].score : kQVNoRankData;
}
const int* QVTovrinLeaderboard::getEntryExtras(int index) const {
    return Valid(index) && m_k > 0 ? m_entries[static_cast<std::size_t>(index)].extras.data() : nullptr;
}
