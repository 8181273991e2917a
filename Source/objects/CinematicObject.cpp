/*
 * Turns level-script documents into threads of timed commands, runs them on frame time and winds
 * them back with the race. OnInstanceLoaded checks the file an instance names, and ReadScript
 * builds the threads, entries and commands, which own one another downwards. A thread idles until
 * ActivateById flags a racer; UpdateForRacer then feeds its clock, and due entries run their
 * commands and are recorded. The rewind callbacks use those records to restore the clock, fired
 * flags and racers without running commands. Update and OnRewindStep therefore share one record
 * layout, the kWord constants, and have to change together.
 */
#include "objects/CinematicObject.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "application/Game.h"
#include "objects/LevelObjectContainer.h"
#include "world/RaceWorld.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IXMLReader.h"

namespace {

constexpr const char* kRaceTypeNames[] = {"ERACETYPE_NORMAL",    "ERACETYPE_LAST_MAN", "ERACETYPE_TIMEATTACK",
                                          "ERACETYPE_BEATEMALL", "ERACETYPE_DRIFT",    "ERACETYPE_DRAG",
                                          "ERACETYPE_RABBIT"};
constexpr int kRaceTypeCount = static_cast<int>(sizeof kRaceTypeNames / sizeof kRaceTypeNames[0]);

bool Is(const wchar_t* name, const wchar_t* expected) { return name && std::wcscmp(name, expected) == 0; }

// Record words.
constexpr int kWordEntry = 2;
constexpr int kWordTargetType = 3;
constexpr int kWordTargetIndex = 4;
constexpr int kWordRacer = 5;
constexpr int kWordFinished = 6;
constexpr int kWordElapsed = 7;

int RewoundTime() {
    RewindManager* rewind = RewindManager::Peek();
    return rewind ? rewind->GetNetStep() : 0;
}

zorvex::io::IFileSystem* GameFileSystem() {
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

} // namespace

const char* RaceTypeName(int raceType) {
    return raceType >= 0 && raceType < kRaceTypeCount ? kRaceTypeNames[raceType] : nullptr;
}

bool RaceTypeMatches(const char* text, int raceType) {
    if (!text) return false;
    if (std::strcmp(text, "ANY") == 0) return true;
    const char* name = RaceTypeName(raceType);
    return name && std::strcmp(text, name) == 0;
}

// ---- commands and time entries --------------------------------------------------------

CinematicCommand::CinematicCommand() { m_sScratch.reserve(128); }

CinematicCommand::~CinematicCommand() { SetParams(nullptr); }

void CinematicCommand::SetParams(zorvex::io::IAttributes* params) {
    // No reference is added here, so the caller gives its own away and must not drop it
    // afterwards; the set held before loses its one reference.
    if (m_pParams) m_pParams->drop();
    m_pParams = params;
}

CinematicTime::~CinematicTime() {
    while (!m_commands.empty()) {
        delete m_commands.back();
        m_commands.pop_back();
    }
}

void CinematicTime::RunCommands(int targetType, int targetIndex, int racer) {
    for (CinematicCommand* command : m_commands) command->Execute(targetType, targetIndex, racer);
}

// ---- threads --------------------------------------------------------------------------

CinematicThread::CinematicThread() {
    m_kind = kEventReplay;
    Register();
}

CinematicThread::~CinematicThread() {
    while (!m_times.empty()) {
        delete m_times.back();
        m_times.pop_back();
    }
    if (RewindManager::Peek() && GetRewindId() >= 0) Unregister(false);
}

void CinematicThread::ClearRacers() { std::fill(std::begin(m_aRacerFlags), std::end(m_aRacerFlags), 0); }

void CinematicThread::Activate(int racer) {
    if (racer < 0 || racer >= kRacerSlots) return;
    // A racer joining a running thread leaves the clock and the fired entries alone, so it gets
    // only what is still to come. With stamps 1000 and 3000, a racer joining at clock 2000 gets
    // the second entry only; joining a stopped thread starts both over.
    if (m_nActive != 1) {
        m_nElapsed = 0;
        for (CinematicTime* time : m_times) time->m_nFired = 0;
        ClearRacers();
    }
    m_nActive = 1;
    m_aRacerFlags[racer] = 1;
}

void CinematicThread::ResolveTarget() {
    LevelObjectContainer* objects = LevelObjectContainer::Peek();
    if (!objects) return;
    for (int type = 0; type < LevelObjectContainer::kTypeCount; ++type) {
        const LevelObject* object = objects->GetTypeObject(type);
        if (!object) continue;
        // Every match is taken: with duplicate ids the last one scanned wins.
        for (int i = 0; i < object->GetInstanceCount(); ++i) {
            if (static_cast<std::int32_t>(object->GetInstanceId(i)) != m_nTargetId) continue;
            m_nTargetType = type;
            m_nTargetIndex = i;
        }
    }
}

void CinematicThread::Record(RewindEvent& record) {
    if (RewindManager* rewind = RewindManager::Peek()) rewind->RecordEvent(&record, kEventReplay);
}

void CinematicThread::Update(int dtMs) {
    if (m_nActive != 1) return;
    // Only type 0 has a target to look for, and an unresolved one is searched again at the next
    // update, so an object loaded later is still found. The other types run their commands with
    // index -1, for which Target gives null.
    if (m_nType == 0 && (m_nTargetType == -1 || m_nTargetIndex == -1)) ResolveTarget();
    m_nElapsed += dtMs;
    bool allFired = true;
    bool pending = false;
    RewindEvent record;
    for (std::size_t e = 0; e < m_times.size(); ++e) {
        CinematicTime* time = m_times[e];
        if (time->m_nFired != 0) continue;
        // An entry waits while the clock equals its stamp: with stamp 500 and steps of 100 it
        // fires at 600. One long step can fire several entries, in list order rather than by
        // stamp.
        if (time->m_nStamp >= m_nElapsed) {
            allFired = false;
            continue;
        }
        time->m_nFired = 1;
        for (int r = 0; r < kRacerSlots; ++r) {
            if (m_aRacerFlags[r] != 1) continue;
            time->RunCommands(m_nTargetType, m_nTargetIndex, r);
            // A record is written only when the next one is built, which keeps the newest in hand
            // until it is known whether the thread has ended. If the last entry fires for racers 0
            // and 2, the record of 0 goes out unmarked and that of 2 gets the finished word.
            if (pending) Record(record);
            record = RewindEvent{};
            record.Code() = kCinematicEventCode;
            record.words[kWordEntry] = static_cast<std::int32_t>(e);
            record.words[kWordTargetType] = m_nTargetType;
            record.words[kWordTargetIndex] = m_nTargetIndex;
            record.words[kWordRacer] = r;
            record.words[kWordFinished] = 0;
            record.words[kWordElapsed] = m_nElapsed;
            record.EntityId() = GetRewindId();
            pending = true;
        }
    }
    // Entries fired in this very update leave the flag true, so the thread stops in the update of
    // its last entry. A thread without entries stops at once, with nothing recorded.
    if (allFired) {
        m_nActive = 0;
        if (pending) record.words[kWordFinished] = 1;
        ClearRacers();
    }
    if (pending) Record(record);
}

void CinematicThread::Reset() {
    m_nActive = 0;
    m_nElapsed = 0;
    ClearRacers();
}

void CinematicThread::OnRewindStep(const RewindEventList* events, int stepMs) {
    if (!events || stepMs == 0) return;
    const auto apply = [this, stepMs](const RewindEvent& ev) {
        if (ev.words[1] != kCinematicEventCode) return;
        const int entry = ev.words[kWordEntry];
        CinematicTime* time =
            entry >= 0 && entry < static_cast<int>(m_times.size()) ? m_times[static_cast<std::size_t>(entry)] : nullptr;
        const int racer = ev.words[kWordRacer];
        const bool finished = ev.words[kWordFinished] != 0;
        // Both directions take the clock from the record, and the mark moves along with it, so
        // OnRewindEnd takes off only the time rewound past this record. Clock 3000 with the mark
        // at 2000 and the end at 2600 gives 2400.
        m_nElapsed = ev.words[kWordElapsed];
        m_nRewindMark = RewoundTime();
        // A positive step goes back in time. Undoing a finish makes the thread active again, and
        // the racer flags cleared by that finish return one record at a time. Nothing here runs
        // commands; entries undone fire anew in Update.
        if (stepMs > 0) {
            if (finished) m_nActive = 1;
            if (time) time->m_nFired = 0;
            if (racer >= 0 && racer < kRacerSlots) m_aRacerFlags[racer] = 1;
        } else {
            if (time) time->m_nFired = 1;
            if (finished) {
                m_nActive = 0;
                ClearRacers();
            }
        }
    };
    // The firings of one update share their time, so a step passes over all
    // of them at once: every one is undone, the newest first, or done again
    // in the order it was recorded. Undoing only one would leave the other
    // entries (and racers) of that update fired for good.
    if (stepMs > 0) {
        for (auto it = events->rbegin(); it != events->rend(); ++it)
            if (*it) apply(**it);
    } else {
        for (const RewindEvent* ev : *events)
            if (ev) apply(*ev);
    }
}

void CinematicThread::OnRewindStart() { m_nRewindMark = RewoundTime(); }

void CinematicThread::OnRewindEnd() {
    if (m_nActive != 1) return;
    // Clock 1500 after 2000 of rewind gives -500, so the thread had not started yet; a result of
    // exactly 0 keeps it running.
    m_nElapsed -= RewoundTime() - m_nRewindMark;
    if (m_nElapsed >= 0) return;
    // The rewind went back to before the thread's start.
    m_nActive = 0;
    m_nElapsed = 0;
    for (CinematicTime* time : m_times) time->m_nFired = 1;
    ClearRacers();
}

// ---- the type object ------------------------------------------------------------------

CinematicObject::~CinematicObject() { CinematicObject::DeleteInstances(); }

void CinematicObject::ActivateById(int id, int racer) {
    for (CinematicThread* thread : m_threads)
        if (thread->m_nOwnerId == id) thread->Activate(racer);
}

void CinematicObject::UpdateForRacer(int dtMs, RaceCar* /*racer*/) {
    if (dtMs == 0) return;
    for (int i = 0; i < GetInstanceCount(); ++i) StepInstance(i, dtMs, nullptr, nullptr);
    // A command can start other threads through ActivateById during this loop. That touches thread
    // state but not the list, so the loop stays valid; an idle thread further down the list takes
    // this frame's step at once, one higher up waits for the next frame.
    for (CinematicThread* thread : m_threads) thread->Update(dtMs);
}

void CinematicObject::Reset() {
    LevelObject::Reset();
    for (CinematicThread* thread : m_threads) thread->Reset();
}

void CinematicObject::DeleteInstances() {
    LevelObject::DeleteInstances();
    // The list is emptied as it is deleted, so the destructor can call this again after an earlier
    // unload.
    while (!m_threads.empty()) {
        delete m_threads.back();
        m_threads.pop_back();
    }
}

void CinematicObject::OnInstanceLoaded(int index) {
    const char* file = LevelObjectModelFileName(GetParamString(index, 1));
    if (!file || !*file) return;
    zorvex::io::IFileSystem* files = GameFileSystem();
    // The level data names a file of the resource tree: nothing absolute, no "..".
    if (!files || !zorvex::io::isResourceTreePath(file) || !files->existFile(file)) return;
    zorvex::io::IXMLReader* reader = files->createXMLReader(file);
    if (!reader) return;
    ReadScript(reader, GetInstanceId(index), files);
    reader->drop();
}

void CinematicObject::ReadScript(zorvex::io::IXMLReader* reader, int ownerId, zorvex::io::IFileSystem* files) {
    CinematicThread* thread = nullptr;
    CinematicTime* time = nullptr;
    CinematicCommand* command = nullptr;
    // An item begun while one of its kind is open replaces (and deletes) it;
    // an end with no open parent drops the item; items still open at the
    // end of the document are dropped.
    while (reader->read()) {
        const wchar_t* name = reader->getNodeName();
        if (reader->getNodeType() == zorvex::io::EXN_ELEMENT) {
            if (Is(name, L"cinematicThread")) {
                delete thread;
                thread = new CinematicThread();
                thread->m_nType = reader->getAttributeValueAsInt(L"type");
                thread->m_nTargetId = reader->getAttributeValueAsInt(L"object");
                thread->m_nOwnerId = ownerId;
            } else if (Is(name, L"time")) {
                delete time;
                time = new CinematicTime();
                time->m_nStamp = reader->getAttributeValueAsInt(L"stamp");
            } else if (Is(name, L"command")) {
                delete command;
                command = new CinematicCommand();
                command->m_nId = reader->getAttributeValueAsInt(L"id");
                command->m_sName = reader->getAttributeValueSafe(L"name");
            } else if (Is(name, L"attributes") && command) {
                zorvex::io::IAttributes* params =
                    files ? files->createEmptyAttributes() : new zorvex::io::CAttributes();
                // The command owns the set from here, before it is filled, so the set needs no
                // drop in this method. A second attributes element in the same command replaces
                // the first.
                command->SetParams(params);
                zorvex::io::CXMLAttributesReader attributes(reader, false, L"attributes");
                attributes.read(params);
            }
        } else if (reader->getNodeType() == zorvex::io::EXN_ELEMENT_END) {
            if (Is(name, L"command") && command) {
                if (time)
                    time->m_commands.push_back(command);
                else
                    delete command;
                // The pointer is cleared once the entry owns the command; otherwise the deletes at
                // the end, or the next command element, would free it a second time. The time and
                // thread branches follow the same rule.
                command = nullptr;
            } else if (Is(name, L"time") && time) {
                if (thread)
                    thread->m_times.push_back(time);
                else
                    delete time;
                time = nullptr;
            } else if (Is(name, L"cinematicThread") && thread) {
                m_threads.push_back(thread);
                thread = nullptr;
            }
        }
    }
    delete command;
    delete time;
    delete thread;
}
