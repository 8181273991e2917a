/*
 * Fills thirty level-object type objects from a binary level section, then drives them through the
 * race. Loading reads one record at a time, hands each accepted instance to the object of its
 * type, and calls Load on the types once the section has been read. Each frame then runs the popup
 * and message timers, the racers' passes over the types, the queued cinematic activations and
 * finally visibility, so that later steps see what earlier ones changed. Rewards share the text
 * slots and popup timer with that frame update, which clears them when they expire.
 */
#include "objects/LevelObjectContainer.h"

#include <algorithm>
#include <cstdio>

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarCounterSet.h"
#include "objects/CameraSequenceObject.h"
#include "objects/CinematicObject.h"
#include "objects/LevelObjectParam.h"
#include "objects/DestructibleObject.h"
#include "objects/LevelObjectTypes.h"
#include "objects/PlacedEffectGroups.h"
#include "objects/RaceMarkers.h"
#include "objects/RouteSwitchObject.h"
#include "objects/TriggerZone.h"
#include "world/RaceWorld.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IReadFile.h"

namespace {

// When a type's UpdateForRacer runs: in the local player's pass ('L'), in
// every racer's pass ('A'), once with no car in racer 0's pass ('0') or in
// the local player's pass ('O'), or never ('-').
constexpr char kUpdatePass[LevelObjectContainer::kTypeCount + 1] = "--LALLLLLAAL---LLA-AAAA0O-LLA-";
// Types whose instances get nodes from their model parameter.
constexpr bool CreatesNodes(int type) { return (type >= 2 && type <= 11) || (type >= 15 && type <= 17); }
// Types the visibility pass runs for.
constexpr bool HasVisibilityPass(int type) { return (type >= 2 && type <= 11) || type == 15; }

// Copies raw bytes straight into the value, so T must be a plain type whose size and byte order
// match the section. A short read gives false and may leave the value partly written.
template <class T>
bool ReadValue(zorvex::io::IReadFile* file, T* out) {
    return file->read(out, sizeof(T)) == static_cast<std::int32_t>(sizeof(T));
}

// Reads all three floats in one go and sets the vector only on success, so a short read leaves it
// unchanged.
bool ReadVector(zorvex::io::IReadFile* file, zorvex::core::vector3df* out) {
    float v[3];
    if (!ReadValue(file, &v)) return false;
    out->set(v[0], v[1], v[2]);
    return true;
}

// The format must take exactly one int. Text beyond 31 characters is cut off by snprintf.
std::string Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Columns are money, nitro, repeatable and title. The row number is the event number callers pass
// and, for once-only rows, the bit in the once mask, so rows can't be reordered freely and a
// once-only row must stay below 32.
const LevelObjectContainer::Reward LevelObjectContainer::kRewards[kRewardCount] = {
    {1500, 70, true, "TEAM SMASH!"},       {1500, 70, true, "DEATH FROM ABOVE!"},
    {200, 50, true, "UNSTOPPABLE!"},       {500, 80, true, "TAKEDOWN!"},
    {50, 15, true, "TRAFFIC CONTROL"},     {50000, 0, true, "FINISHED 1ST"},
    {35000, 0, true, "FINISHED 2ND"},      {15000, 0, true, "FINISHED 3RD"},
    {500, 0, false, "HIGH SPEED!"},        {500, 15, false, "THERE IS ONLY ONE!"},
    {500, 20, true, "LAP LEADER!"},        {200, 10, true, "BEST LAP!"},
    {100, 50, true, "WHAT A JUMP!"},       {100, 0, true, "NEAR MISS!"},
    {50, 0, true, "PRETTY CLOSE!"},        {1, 1, true, "DRIFT !"},
    {4, 2, true, "DRIFT !"},               {150, 0, true, "URBAN HAVOC!"},
    {100, 0, true, "CAROM!"},              {-20, 0, true, "DAMAGE ON CAR"},
    {-1000, 0, true, "TOO CLOSE..."},      {5000, 0, false, "ESCAPE!"},
    {2000, 0, false, "TRIGGERED EVENT!"},  {1000, 0, false, "NEW SHORTCUT!"},
    {0, 6, true, "CRAZY DRIVING"},         {0, 0, true, "CASH"},
    {500, 0, true, "PERFECT_SHIFT"},
};

void AddRaceCounter(CarCounterSet* counters, int index, int delta) {
    if (counters) counters->AddValue(index, delta);
}

LevelObjectContainer::LevelObjectContainer() { CreateTypeObjects(); }

// Instances go first because a type object's destructor expects its own to be deleted already.
LevelObjectContainer::~LevelObjectContainer() {
    DeleteAllInstances();
    for (LevelObject*& object : m_typeObjects) {
        delete object;
        object = nullptr;
    }
}

// Every slot gets an object here, which lets the loading and frame code index the array without
// null checks. Types 19 to 22 share a class, but each has its own object and instance list.
void LevelObjectContainer::CreateTypeObjects() {
    for (int type = 0; type < kTypeCount; ++type) {
        LevelObject* object = nullptr;
        switch (type) {
        case 0: object = new UniqueMarkerObject(); break;
        case 1: object = new MarkerObject(); break;
        case 2: object = new PropObject2(); break;
        case 3: object = new PropObject3(); break;
        case 4: object = new PropObject4(); break;
        case 5: object = new PropObject5(); break;
        case 6: object = new PropObject6(); break;
        case 7: object = new PropObject7(); break;
        case 8: object = new PropObject8(); break;
        case 9: object = new AnimatedProp(); break;
        case 10: object = new PropObject10(); break;
        case 11: object = new GroupVisibleObject(); break;
        case 12: object = new LinkPointObject(); break;
        case 13: object = new RouteSwitchObject(); break;
        case 14: object = new TrafficSplineObject(); break;
        case 15: object = new StaticAnimatedObject(); break;
        case 16: object = new HiddenMarkerObject(); break;
        case 17: object = new PlacedMarkerObject(); break;
        case 18: object = new CameraSequenceObject(); break;
        case 19:
        case 20:
        case 21:
        case 22: object = new TriggerZone(); break;
        case 23: object = new CinematicObject(); break;
        case 24: object = new PlacedEffectGroups(); break;
        case 25: object = new DestructibleObject(); break;
        case 26: object = new PickupPoints(); break;
        case 27: object = new NitroZoneObject(); break;
        case 28: object = new RabbitRaceZonePoints(); break;
        case 29: object = new ZoneMarker(); break;
        default: object = new PlainLevelObject(); break;
        }
        m_typeObjects[type] = object;
    }
}

// ---- level data ---------------------------------------------------------------------

LevelObjectInstance* LevelObjectContainer::ReadRecord(zorvex::io::IReadFile* section) {
    // Allocated before anything is read, so both exits below must either return it or delete it.
    auto* instance = new LevelObjectInstance();
    std::uint8_t nameLength = 0;
    // The length is one byte, at most 255, so the zeroed 256-byte buffer keeps a terminator after
    // the longest name.
    char name[256] = {};
    zorvex::core::vector3df radians;
    std::uint8_t paramCount = 0;
    // The chain follows the record's byte layout: type, id, name length, name, position, rotation,
    // scale, parameter count. It stops at the first short read, and reordering it would misread
    // every later field.
    bool ok = ReadValue(section, &instance->m_nType) && ReadValue(section, &instance->m_nId) &&
              ReadValue(section, &nameLength) &&
              (nameLength == 0 || section->read(name, nameLength) == nameLength) &&
              ReadVector(section, &instance->m_vPosition) && ReadVector(section, &instance->m_vRotation) &&
              ReadVector(section, &instance->m_vScale) && ReadValue(section, &paramCount);
    if (ok) {
        instance->m_sModel = name;
        // Each angle times pi, then divided by 180 (neither one ready-made
        // factor nor the vector's reciprocal divide: both round differently).
        const zorvex::core::vector3df& degrees = instance->m_vRotation;
        radians.set(degrees.X * 3.1415927f / 180.0f, degrees.Y * 3.1415927f / 180.0f,
                    degrees.Z * 3.1415927f / 180.0f);
        // Only the quaternion is built from radians; the instance's rotation vector stays in
        // degrees.
        instance->m_qRotation.setFromEulerAngles(radians);
    }
    // The parameter's place in the list is the index that the types' parameter queries refer to,
    // so file order must be kept. An unknown kind ends the record, since without a reader its
    // length can't be known and the next one can't be located.
    for (int p = 0; ok && p < paramCount; ++p) {
        std::uint8_t kind = 0;
        LevelObjectParam* param = ReadValue(section, &kind) ? LevelObjectParam::Create(kind) : nullptr;
        ok = param && param->Read(section);
        // Added even when its Read failed, so the pointer stays with the instance that is deleted
        // below.
        if (param) instance->m_params.push_back(param);
    }
    if (ok) return instance;
    delete instance;
    return nullptr;
}

// Clears the once-only mask and event totals, but doesn't empty the types, so a previous track's
// instances have to be removed with DeleteAllInstances beforehand.
bool LevelObjectContainer::LoadLevelObjects(zorvex::io::IReadFile* section) {
    m_nOnceMask = 0;
    m_eventTotals.fill(0);
    // The first 16-bit value is read only to step over it. A count of zero or less reads no
    // records and still succeeds.
    std::uint16_t header = 0;
    std::int16_t count = 0;
    bool ok = section && ReadValue(section, &header) && ReadValue(section, &count);
    for (int r = 0; ok && r < count; ++r) {
        LevelObjectInstance* instance = ReadRecord(section);
        if (!instance) {
            ok = false;
            break;
        }
        const int type = instance->m_nType;
        // A type number past the table drops the record without ending the load, as does a second
        // instance of type 0, which keeps only its first.
        if (type >= kTypeCount || (type == 0 && m_typeObjects[0]->GetInstanceCount() > 0))
            delete instance;
        else
            m_typeObjects[type]->AddInstance(instance);
    }
    // Runs after a failed read too, so the instances kept up to that point are still set up.
    for (int type = 0; type < kTypeCount; ++type) m_typeObjects[type]->Load(CreatesNodes(type), type, false);
    if (!ok) zorvex::core::logText("Level objects: the level section ends inside a record", zorvex::ELL_WARNING);
    return ok;
}

// ---- race frame ---------------------------------------------------------------------

void LevelObjectContainer::Update(int dtMs) {
    // The timer counts up from 0, and -1 means idle. With 16 ms frames it reaches 2000 after 125
    // updates, which is not yet past the limit; the next makes it 2016, and the one after that
    // clears the texts and the money sum.
    if (m_nPopupTimer >= 0) {
        if (m_nPopupTimer > kPopupMs) {
            for (int t = 0; t < 3; ++t) m_texts[static_cast<std::size_t>(t)].clear();
            m_sLastEventTitle.clear();
            m_nPopupMoney = 0;
            m_nPopupTimer = -1;
        } else {
            m_nPopupTimer += dtMs;
        }
    }
    // These timers count down, and text 3 + t is cleared on every frame that starts with its timer
    // negative. A timer of 20 with 16 ms frames goes to 4, then -12, and the third frame clears
    // the text. A message set without a timer is therefore gone at the next update.
    for (int t = 0; t < 3; ++t) {
        int& timer = m_messageTimers[static_cast<std::size_t>(t)];
        if (timer >= 0)
            timer -= dtMs;
        else
            m_texts[static_cast<std::size_t>(3 + t)].clear();
    }

    const int localIndex = GetLocalRacerIndex();
    const int racers = GetRacerCount();
    for (int j = 0; j < racers; ++j) {
        RaceCar* car = GetRacer(j);
        const bool local = j == localIndex;
        for (int type = 0; type < kTypeCount; ++type) {
            LevelObject* object = m_typeObjects[type];
            switch (kUpdatePass[type]) {
            case 'L':
                // Runs only if the local index is among the racers; otherwise the 'L' and 'O'
                // types get no update this frame.
                if (local) object->UpdateForRacer(dtMs, car);
                break;
            case 'A':
                // Other racers are passed zero time, so the type's clock advances once a frame,
                // however many cars there are, while each car is still tested.
                object->UpdateForRacer(local ? dtMs : 0, car);
                break;
            case '0':
                // Tied to racer 0 so that it runs once a frame even when the local player has
                // another index.
                if (j == 0) object->UpdateForRacer(dtMs, nullptr);
                break;
            case 'O':
                if (local) object->UpdateForRacer(dtMs, nullptr);
                break;
            default:
                break;
            }
        }
    }
    // Comes after the racers' passes so that activations raised during them are handled in the
    // same frame.
    UpdatePendingEvents();
    UpdateVisibility();
}

void LevelObjectContainer::UpdateVisibility() {
    for (int type = 0; type < kTypeCount; ++type)
        if (HasVisibilityPass(type)) m_typeObjects[type]->UpdateVisibility();
}

// Closes all route tags as well, but leaves the once-only mask, event totals and pending
// activations as they are.
void LevelObjectContainer::ResetForRestart() {
    for (LevelObject* object : m_typeObjects) object->Reset();
    m_routeTags.clear();
}

void LevelObjectContainer::DeleteAllInstances() {
    for (LevelObject* object : m_typeObjects)
        if (object) object->DeleteInstances();
    // Pending activations name cinematic instances by id, and those instances have just been
    // deleted.
    m_pendingEvents.clear();
}

bool LevelObjectContainer::FindInstanceById(int id, int* type, int* instance) const {
    // The level-wide lookup takes the id as a 16-bit value.
    const int key = static_cast<std::uint16_t>(id);
    // The lowest type number wins if an id occurs in several types. Either output pointer may be
    // null, and both targets stay unchanged when nothing matches. The 16-bit cut makes 65537 look
    // for id 1.
    for (int t = 0; t < kTypeCount; ++t) {
        const int found = m_typeObjects[t]->FindInstanceById(key);
        if (found < 0) continue;
        if (type) *type = t;
        if (instance) *instance = found;
        return true;
    }
    return false;
}

// ---- rewards and texts --------------------------------------------------------------

void LevelObjectContainer::AwardEventBonus(RaceCar* car, int event, float measure, int amountOverride) {
    if (event < 0 || event >= kRewardCount || !car || !car->IsLocalPlayer()) return;
    Game* game = Game::GetInstance();
    if (game && game->IsRaceHalted()) return;
    const Reward& row = kRewards[event];
    if (!row.repeatable) {
        // Event 8, for instance, uses bit 0x100. The bit is set only after the earlier checks
        // pass, so a call refused for a halted race doesn't use up the reward.
        const std::uint32_t bit = 1u << event;
        if (m_nOnceMask & bit) return;
        m_nOnceMask |= bit;
    }
    // Zero means "use the row", so an override can't ask for an award of no money.
    const int amount = amountOverride != 0 ? amountOverride : row.money;
    m_sLastEventTitle = row.title;
    m_nPopupTimer = 0;
    m_texts[0] = row.title;
    // The popup shows a running sum while it is up: two 100 awards in quick succession read +100$
    // and then +200$, though the counter gets 100 each time. A zero or negative amount restarts
    // the sum and shows no money text.
    if (amount > 0) {
        m_nPopupMoney += amount;
        m_texts[2] = Format("+%d$", m_nPopupMoney);
    } else {
        m_nPopupMoney = 0;
        m_texts[2].clear();
    }
    // Adds one and then drops the fraction, so 12.3 shows as 13m and so does 12.0.
    if (measure > 0.0f)
        m_texts[1] = Format("%dm", static_cast<int>(measure + 1.0f));
    else
        m_texts[1].clear();
    if (row.nitro != 0) AddRaceCounter(car->GetCounters(), 0, row.nitro);
    // Negative amounts pass through here and into the event total, so a penalty such as -1000
    // lowers both.
    if (amount != 0) AddRaceCounter(car->GetCounters(), 2, amount);
    m_eventTotals[static_cast<std::size_t>(event)] += amount;
}

void LevelObjectContainer::SetText(int index, const std::string& text) {
    if (index >= 0 && index < kTextCount) m_texts[static_cast<std::size_t>(index)] = text;
}

const std::string& LevelObjectContainer::GetText(int index) const {
    // Static so that the reference returned for an index out of range stays valid after the call.
    static const std::string empty;
    return index >= 0 && index < kTextCount ? m_texts[static_cast<std::size_t>(index)] : empty;
}

void LevelObjectContainer::SetMessageTimer(int text, int ms) {
    if (text >= 3 && text <= 5) m_messageTimers[static_cast<std::size_t>(text - 3)] = ms;
}

int LevelObjectContainer::GetMessageTimer(int text) const {
    return text >= 3 && text <= 5 ? m_messageTimers[static_cast<std::size_t>(text - 3)] : -1;
}

// ---- route tags ---------------------------------------------------------------------

bool LevelObjectContainer::HasRouteTag(const std::string& tag) const {
    return std::find(m_routeTags.begin(), m_routeTags.end(), tag) != m_routeTags.end();
}

void LevelObjectContainer::FocusOnObject(const LevelObjectInstance& instance) {
    // Stored before the screen change is requested, because the focus camera looks at this
    // position.
    m_vFocusPosition = instance.m_vPosition;
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kObjectFocus);
}

void LevelObjectContainer::AddRouteTag(const std::string& tag) {
    // Keeping tags unique is what lets RemoveRouteTag close a route by erasing a single entry.
    if (!HasRouteTag(tag)) m_routeTags.push_back(tag);
}

void LevelObjectContainer::RemoveRouteTag(const std::string& tag) {
    auto found = std::find(m_routeTags.begin(), m_routeTags.end(), tag);
    if (found != m_routeTags.end()) m_routeTags.erase(found);
}

bool LevelObjectContainer::IsRouteOpen(const std::string& tag) const {
    if (tag.empty()) return true;
    return !m_routeTags.empty() && HasRouteTag(tag);
}

// ---- multiplayer cinematic activations ----------------------------------------------

void LevelObjectContainer::AddPendingEvent(int key, int value, int timeMs) {
    // Newest first: the list is worked from its end, so starts go out again
    // and are applied in the order they were raised.
    m_pendingEvents.insert(m_pendingEvents.begin(), {key, value, timeMs});
}

bool LevelObjectContainer::AddReceivedEvent(int key, int value, int timeMs) {
    // Entries are sent again frame after frame, so copies are expected. Only the id is compared: a
    // copy with another racer or time is refused too while the first is listed.
    for (const PendingEvent& entry : m_pendingEvents)
        if (entry.key == key) return false;
    AddPendingEvent(key, value, timeMs);
    return true;
}

void LevelObjectContainer::UpdatePendingEvents() {
    if (m_pendingEvents.empty()) return;
    MpManager* mp = MpManager::GetInstance();
    // Without a multiplayer manager the local clock stands in for the shared one.
    const int now = mp ? mp->GetSharedTime() : GetTimeMs();
    auto* cinematics = dynamic_cast<CinematicObject*>(m_typeObjects[23]);
    // Walks from the oldest entry at the back to the newest, and erasing at e leaves the positions
    // still to be visited unchanged.
    for (int e = static_cast<int>(m_pendingEvents.size()) - 1; e >= 0; --e) {
        // A copy, because the entry is still needed after it has been erased from the list.
        const PendingEvent entry = m_pendingEvents[static_cast<std::size_t>(e)];
        // The host's times are any int: the age is taken without overflow.
        const std::int64_t age = static_cast<std::int64_t>(now) - entry.timeMs;
        // An entry raised at 1000 is sent every frame up to 1149, waits quietly from 1150 to 1300
        // and is applied from 1301. The wait leaves time for the last copies to arrive before
        // players apply it at about the same shared time.
        if (age > kApplyMs) {
            m_pendingEvents.erase(m_pendingEvents.begin() + e);
            if (cinematics) cinematics->ActivateById(entry.key, entry.value);
        } else if (age < -kApplyMs) {
            // Dated further ahead than clocks stray: dropped, not resent
            // frame after frame until that time comes.
            m_pendingEvents.erase(m_pendingEvents.begin() + e);
        } else if (age < kResendMs) {
            // Reached for ages from -300 to 149, for received entries as well as those raised
            // here. The original time goes out unchanged, so every copy counts from the same
            // moment.
            if (MpRaceManager* race = GetRaceManager()) race->MP_QueueObjectEvent(entry.key, entry.value, entry.timeMs);
        }
    }
}
