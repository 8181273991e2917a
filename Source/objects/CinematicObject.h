#pragma once
// Level scripting. A cinematic (level-object type 23) names a level-script
// file holding one or more threads; a thread is a timed list of commands.
// Activated for a racer, a thread starts its clock and fires each time entry
// once its stamp has passed, running the entry's commands (the actions of
// CinematicCommand::Execute) for every racer it was activated for. Every
// firing goes into the rewind history, so a rewind makes entries fire again
// and a rewind to before a thread's start stops it.
#include <cstdint>
#include <string>
#include <vector>

#include "objects/LevelObjectTypes.h"

namespace zorvex::io {
class IAttributes;
class IFileSystem;
template <class char_type>
class IZovXMLReader;
using IXMLReader = IZovXMLReader<wchar_t>;
} // namespace zorvex::io

// One command of a time entry: an action name and its named parameters.
class CinematicCommand {
public:
    CinematicCommand();
    // Drops the parameter set.
    ~CinematicCommand();
    CinematicCommand(const CinematicCommand&) = delete;
    CinematicCommand& operator=(const CinematicCommand&) = delete;

    // Runs the action the name matches (exact, case-sensitive); a name that
    // matches none does nothing. Always true.
    bool Execute(int targetType, int targetIndex, int racer);
    // Takes over one reference of the set (null: every parameter missing).
    void SetParams(zorvex::io::IAttributes* params);

    std::int32_t m_nId = -1;
    std::wstring m_sName;
    zorvex::io::IAttributes* m_pParams = nullptr;
    // The text parameter an action works with is copied here; the capacity
    // reserved at load keeps a firing free of allocations.
    std::string m_sScratch;

private:
    // Missing parameters read as 0, 0.0, false or "".
    int Int(const char* name) const;
    float Float(const char* name) const;
    bool Bool(const char* name) const;
    // The text parameter, copied into the scratch text.
    const std::string& Text(const char* name);
};

// A time entry: the commands that fire once the thread's clock passes the
// stamp.
class CinematicTime {
public:
    CinematicTime() = default;
    ~CinematicTime();
    CinematicTime(const CinematicTime&) = delete;
    CinematicTime& operator=(const CinematicTime&) = delete;

    void RunCommands(int targetType, int targetIndex, int racer);

    std::int32_t m_nStamp = -1;
    std::int32_t m_nFired = 0;
    std::vector<CinematicCommand*> m_commands;
};

class CinematicThread : public RewindEntity {
public:
    static constexpr std::int32_t kCinematicEventCode = 0x5e902f54;
    static constexpr int kRacerSlots = 25;

    // Registers with the rewind history.
    CinematicThread();
    // Deletes the entries and leaves the history with its records.
    ~CinematicThread() override;
    CinematicThread(const CinematicThread&) = delete;
    CinematicThread& operator=(const CinematicThread&) = delete;

    // A stopped thread starts afresh (clock 0, entries unfired, no racers);
    // either way the racer joins (indices outside 0 to 24 are ignored).
    void Activate(int racer);
    // The frame step: resolves the target, advances the clock and fires the
    // due entries in file order.
    void Update(int dtMs);
    // Stopped, clock 0, no racers; the fired flags stay.
    void Reset();

    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override;
    void OnRewindEnd() override;

    bool IsActive() const { return m_nActive == 1; }
    bool IsRacerFlagged(int racer) const { return racer >= 0 && racer < kRacerSlots && m_aRacerFlags[racer] == 1; }

    std::int32_t m_nElapsed = -1;
    std::int32_t m_nRewindMark = 0;
    std::int32_t m_nActive = 0;
    std::int32_t m_nType = 0;
    std::int32_t m_nOwnerId = 0;
    std::int32_t m_nTargetId = 0;
    std::int32_t m_nTargetType = -1;
    std::int32_t m_nTargetIndex = -1;
    std::int32_t m_aRacerFlags[kRacerSlots] = {};
    std::vector<CinematicTime*> m_times;

private:
    void ResolveTarget();
    void ClearRacers();
    void Record(RewindEvent& record);
};

class CinematicObject : public PlainLevelObject {
public:
    CinematicObject() = default;
    ~CinematicObject() override;

    // Parameter 0 names a model; no other setting.
    int GetModelParam() const override { return 0; }
    // Cinematic instances have no animation cycle.
    bool StepInstance(int, int, LevelObjectInstance*, RaceCar*) override { return false; }

    // Starts every thread of the instances with that id for the racer; a
    // racer outside the race (0 to min(24, racers - 1)) starts nothing.
    void ActivateById(int id, int racer);
    // Once a frame with no car: every thread's step (nothing for dt 0).
    void UpdateForRacer(int dtMs, RaceCar* racer) override;
    void Reset() override;
    void DeleteInstances() override;
    // Reads the instance's level-script file (text parameter 1; the name
    // after its last backslash) into threads.
    void OnInstanceLoaded(int index) override;

    // Reads a level-script document into threads owned by ownerId and
    // appends them; the reader stays the caller's. Parameter sets come from
    // the file system (a plain set without one).
    void ReadScript(zorvex::io::IXMLReader* reader, int ownerId, zorvex::io::IFileSystem* files);

    const std::vector<CinematicThread*>& GetThreads() const { return m_threads; }

private:
    std::vector<CinematicThread*> m_threads;
};

// The name of race type 0 to 6 ("ERACETYPE_..."), null outside.
const char* RaceTypeName(int raceType);
// Whether a race-type text selects the current race: "ANY" always, else the
// exact name of the race type (an unknown race type matches only "ANY").
bool RaceTypeMatches(const char* text, int raceType);
