// The sound pack "sounds.xml" from arbitrary bytes, read through the sound
// engine's file system, then every query on every record it made: by uid,
// by label, file name and name, and event choices with resets.
#include <cstdlib>
#include <vector>

#include "../qan_common/MemoryFileCallbacks.h"
#include "qan/QanSoundPack.h"

// Offers the input under a file name, loads a pack from it, then walks sounds, groups, banks and
// events by index. The names and labels found in each record feed the lookups by name, so those
// run on strings the input itself supplied. Input above 1 MiB is skipped, and the file system
// instance lives for one input only.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanFileSystem::GetInstance();
    qanfuzz::ServeFromMemory("sounds.xml", data, size);
    QanSoundPack pack;
    pack.LoadXml("sounds.xml");
    // Seeded from the input size, so whatever draws on std::rand repeats when the same input is
    // run again.
    std::srand(static_cast<unsigned>(size));

    int priority = 0, group = 0, mode = 0, format = 0, bank = 0, flags = 0, index = 0, mask = 0;
    int threshold = 0, maximum = 0, behaviour = 0, uid = 0, sound = 0;
    bool loop = false;
    const char* text = nullptr;
    QanSoundPlayDesc play{};
    QanSoundLoadDesc load{};
    QanGroupDesc groupDesc{};
    QanBankDesc bankDesc{};
    QanEventDesc eventDesc{};
    // Both ends lie one step outside the valid range: with 3 sounds, i runs -1, 0, 1, 2, 3, and
    // the calls must cope with -1 and 3.
    for (int i = -1; i <= pack.GetSoundCount(); ++i) {
        pack.GetSoundInfo(i, priority, group, loop, mode, text);
        pack.GetSoundPlayDesc(i, play);
        pack.GetSoundFilename(i);
        if (!pack.GetSoundLoadDesc(i, load))
            continue;
        if (load.label) {
            pack.GetSoundInfoByLabel(load.label, uid, priority, group, loop, mode, text);
            pack.GetSoundPlayDescByLabel(load.label, play);
            pack.GetSoundLoadInfoByLabel(load.label, uid, text, format, group, bank, flags);
            // The call refills the struct its label came from, so the label and filename used
            // below are whatever this lookup left there.
            pack.GetSoundLoadDescByLabel(load.label, load);
            pack.GetEventSoundCountByName(load.label);
        }
        if (load.filename)
            pack.GetSoundByFilename(load.filename);
    }
    for (int i = -1; i <= pack.GetGroupCount(); ++i) {
        pack.GetGroupInfo(i, text, mode);
        if (const char* slider = pack.GetGroupVolumeSlider(i))
            pack.GetGroupMask(slider, mask);
        if (pack.GetGroupDesc(i, groupDesc)) {
            pack.GetGroupInfoByName(groupDesc.name, index, text, mode);
            pack.GetGroupDescByName(groupDesc.name, groupDesc);
        }
    }
    for (int i = -1; i <= pack.GetBankCount(); ++i) {
        pack.GetBankInfo(i, threshold, maximum, behaviour);
        if (pack.GetBankDesc(i, bankDesc)) {
            pack.GetBankInfoByName(bankDesc.name, index, threshold, maximum, behaviour);
            pack.GetBankDescByName(bankDesc.name, bankDesc);
        }
    }
    std::vector<int> sounds;
    for (int i = -1; i <= pack.GetEventCount(); ++i) {
        // Several draws without a reset move the event's choice along; the draw after ResetEvent
        // below then starts from the reset state.
        for (int k = 0; k < 6; ++k)
            pack.GetEventSound(i, sound);
        sounds.clear();
        pack.GetEventSounds(i, sounds);
        pack.GetEventSoundCount(i);
        for (int k = -1; k < 3; ++k)
            pack.GetEventCustomParam(i, k, text);
        if (pack.GetEventDesc(i, eventDesc) && eventDesc.label) {
            // Kept apart because GetEventDescByName refills eventDesc, while the later calls must
            // still use the label found by index.
            const char* label = eventDesc.label;
            pack.GetEventIndex(label);
            pack.GetEventSoundByName(label, sound);
            pack.GetEventDescByName(label, eventDesc);
            pack.GetEventCustomParamByName(label, 0, text);
            pack.ResetEventByName(label);
        }
        pack.ResetEvent(i);
        pack.GetEventSound(i, sound);
    }
    QanFileSystem::DestroyInstance();
    return 0;
}
