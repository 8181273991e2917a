// The sound pack "sounds.xml": loading its sections, the lookups by uid and
// by name, and the event choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "QanTestUtil.h"
#include "support/SoundPackWriter.h"
#include "support/TestSupport.h"
#include "qan/QanSoundPack.h"

namespace {

using testsupport::SoundPackWriter;

// Fixture that writes a pack to a temporary file and loads it into one pack object. Loads within a
// test go to that same object and path, so what a reload keeps or drops can be observed. dir is
// declared before path, whose initializer uses it.
class SoundPack : public ::testing::Test {
protected:
    // Writes the pack and loads it.
    bool Load(const SoundPackWriter& writer) { return LoadText(writer.text()); }
    bool LoadText(const std::string& text)
    {
        EXPECT_TRUE(testsupport::WriteFile(path, text));
        return pack.LoadXml(path.c_str());
    }
    // A pack with groups 0..2 and the given sounds and events.
    static SoundPackWriter WithGroups()
    {
        // Group 0 is not written, since the pack supplies it. The pos3d values "yes" and "rel"
        // come back as modes 1 and 2, and group 0 has mode 0.
        SoundPackWriter w;
        w.group({{"uid", "1"}, {"pos3d", "yes"}, {"bus", "fx"}, {"name", "Effects"}, {"volumeslider", "sfx"}});
        w.group({{"uid", "2"}, {"pos3d", "rel"}, {"bus", "music"}, {"name", "Music"}});
        return w;
    }
    // count choices of an event.
    std::vector<int> Choices(int event, int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            // A start value that no test pack uses as a sound. It tells a sound left untouched
            // (-5) from a choice that came out as no sound (-1).
            int sound = -5;
            EXPECT_TRUE(pack.GetEventSound(event, sound));
            out.push_back(sound);
        }
        return out;
    }

    testsupport::TempDir dir;
    std::string path = dir.file("sounds.xml");
    QanSoundPack pack;
};

TEST_F(SoundPack, SoundAttributesAndTheirDefaults)
{
    SoundPackWriter w = WithGroups();
    w.sound({{"uid", "0"}, {"label", "door"}, {"format", "ogg"}});
    w.sound({{"uid", "1"}, {"label", "bell"}});
    w.sound({{"uid", "2"}, {"bank", "258"}, {"group", "1"}, {"priority", "7"}, {"loop", "y"}, {"label", "Engine"},
             {"format", "pcm"}, {"loadingflags", "load and decode"}, {"filename", "cars/engine.wav"}});
    w.size("sounds", "4");  // record 3 stays undefined
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(pack.GetSoundCount(), 4);
    // Without a filename attribute the name is built from label and format, here "door" and "ogg".
    // Sound 1 has a label but no format, so it gets no name at all.
    EXPECT_STREQ(pack.GetSoundFilename(0), "door.ogg");
    EXPECT_EQ(pack.GetSoundFilename(1), nullptr);
    EXPECT_EQ(pack.GetSoundFilename(3), nullptr);

    const char* file = nullptr;
    int format = 0, group = 0, bank = 0, flags = 0;
    ASSERT_TRUE(pack.GetSoundLoadInfo(2, file, format, group, bank, flags));
    EXPECT_STREQ(file, "cars/engine.wav");
    EXPECT_EQ(format, 1);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(bank, 2);  // low 8 bits
    EXPECT_EQ(flags, 2);
    // A sound without a filename still has load info; its missing format reads as -1. The query
    // fails just for an undefined record, such as 3, and for a uid at or past the count, such as
    // 4.
    ASSERT_TRUE(pack.GetSoundLoadInfo(1, file, format, group, bank, flags));
    EXPECT_EQ(format, -1);
    EXPECT_FALSE(pack.GetSoundLoadInfo(3, file, format, group, bank, flags));
    EXPECT_FALSE(pack.GetSoundLoadInfo(4, file, format, group, bank, flags));

    int priority = 0, mode = 0;
    bool loop = false;
    const char* bus = nullptr;
    ASSERT_TRUE(pack.GetSoundInfo(2, priority, group, loop, mode, bus));
    EXPECT_EQ(priority, 7);
    EXPECT_TRUE(loop);
    // Mode and bus are not attributes of the sound: they come from its group 1, which has pos3d
    // "yes" and bus "fx".
    EXPECT_EQ(mode, 1);
    EXPECT_STREQ(bus, "fx");

    QanSoundPlayDesc play{};
    // Labels are matched without regard to case, but the label handed back keeps the spelling of
    // the file.
    ASSERT_TRUE(pack.GetSoundPlayDescByLabel("ENGINE", play));
    EXPECT_EQ(play.uid, 2);
    EXPECT_STREQ(play.label, "Engine");
    QanSoundLoadDesc load{};
    ASSERT_TRUE(pack.GetSoundLoadDescByLabel("door", load));
    EXPECT_EQ(load.format, 2);
    EXPECT_STREQ(load.filename, "door.ogg");
    EXPECT_EQ(pack.GetSoundByFilename("CARS/Engine.WAV"), 2);
    // Starts at a value other than -1 so that the write made by the failing lookup can be seen.
    int uid = 5;
    EXPECT_FALSE(pack.GetSoundInfoByLabel("nothing", uid, priority, group, loop, mode, bus));
    EXPECT_EQ(uid, -1);
    EXPECT_FALSE(pack.GetSoundLoadInfoByLabel("nothing", uid, file, format, group, bank, flags));
}

// Formats and loop flags are compared exactly, case included: "pcm" is 1 but "PCM" is unknown and
// gives -1, and "yes" loops while "Yes" does not. Several names may share a code, as "mpc8" and
// "mpc" do with 3.
TEST_F(SoundPack, FixedValuesAreExact)
{
    const struct {
        const char* format;
        int code;
    } formats[] = {{"pcm", 1}, {"adpcm", 1}, {"ima adpcm", 1}, {"ogg", 2}, {"mpc8", 3},
                   {"mpc", 3}, {"qan", 4},   {"PCM", -1},       {"wav", -1}, {"", -1}};
    const struct {
        const char* text;
        bool loop;
    } loops[] = {{"yes", true}, {"y", true}, {"Yes", false}, {"true", false}, {"1", false}};
    SoundPackWriter w;
    int uid = 0;
    for (const auto& f : formats)
        w.sound({{"uid", std::to_string(uid++)}, {"format", f.format}});
    // The ten formats take uids 0 to 9, so the loop records start at 10. The reading loops below
    // must walk the tables in the same order as the writing loops.
    const int firstLoop = uid;
    for (const auto& l : loops)
        w.sound({{"uid", std::to_string(uid++)}, {"loop", l.text}});
    ASSERT_TRUE(Load(w));
    uid = 0;
    for (const auto& f : formats) {
        QanSoundLoadDesc d{};
        ASSERT_TRUE(pack.GetSoundLoadDesc(uid++, d));
        EXPECT_EQ(d.format, f.code) << f.format;
    }
    uid = firstLoop;
    for (const auto& l : loops) {
        QanSoundPlayDesc d{};
        ASSERT_TRUE(pack.GetSoundPlayDesc(uid++, d));
        EXPECT_EQ(d.loop, l.loop) << l.text;
    }
}

TEST_F(SoundPack, LaterLabelWinsIgnoringCase)
{
    SoundPackWriter w;
    w.sound({{"uid", "0"}, {"label", "Horn"}}).sound({{"uid", "1"}, {"label", "HORN"}});
    ASSERT_TRUE(Load(w));
    // The two labels differ only in case and so share one entry, which the second record takes
    // over.
    EXPECT_EQ(pack.GetSoundByLabel("horn"), 1);
}

TEST_F(SoundPack, GroupsBanksAndMasks)
{
    SoundPackWriter w = WithGroups();
    // The size counts the groups besides the default one, so 4 gives a count of 5 with uids 0 to
    // 4. Groups 3 and 4 have no record and stay undefined, while 5 lies outside the table.
    w.size("groups", "4");
    w.groupMask({{"label", "Sfx"}, {"mask", "6"}}).groupMask({{"label", "broken"}}).groupMask({{"mask", "3"}});
    w.bank({{"uid", "1"}, {"maxplaybacks", "3"}, {"threshold", "2"}, {"name", "Horns"},
            {"behaviour", "steal low. prio. or old. same prio"}});
    // Neither value is usable: "many" is no number and "Steal Oldest" does not change the
    // behaviour. The bank therefore shows the same maximum and behaviour as the default bank 0.
    w.bank({{"uid", "2"}, {"maxplaybacks", "many"}, {"name", "Odd"}, {"behaviour", "Steal Oldest"}});
    w.sound({{"uid", "0"}, {"group", "-3"}});
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(pack.GetGroupCount(), 5);

    const char* bus = "x";
    int mode = 9;
    ASSERT_TRUE(pack.GetGroupInfo(0, bus, mode));  // the default group
    EXPECT_STREQ(bus, "");
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(pack.GetGroupInfo(3, bus, mode));  // undefined
    EXPECT_FALSE(pack.GetGroupInfo(5, bus, mode));
    QanGroupDesc g{};
    ASSERT_TRUE(pack.GetGroupDescByName("Music", g));
    EXPECT_EQ(g.uid, 2);
    EXPECT_EQ(g.mode3d, 2);
    EXPECT_STREQ(g.bus, "music");
    // Names of groups, banks and masks are matched with their case, unlike the labels of sounds
    // and events.
    EXPECT_EQ(pack.GetGroupIndex("music"), -1);  // exact
    int index = 0;
    ASSERT_TRUE(pack.GetGroupInfoByName("Effects", index, bus, mode));
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(pack.GetGroupVolumeSlider(1), "sfx");
    EXPECT_STREQ(pack.GetGroupVolumeSlider(2), "");
    // A defined group without a slider gives a text, whereas an undefined group gives null, so
    // callers can tell the two apart.
    EXPECT_EQ(pack.GetGroupVolumeSlider(3), nullptr);

    int mask = 9;
    EXPECT_TRUE(pack.GetGroupMask("Sfx", mask));
    EXPECT_EQ(mask, 6);
    EXPECT_FALSE(pack.GetGroupMask("sfx", mask));
    // A failed mask lookup clears the output, so the 6 from the lookup before does not linger.
    EXPECT_EQ(mask, 0);
    EXPECT_FALSE(pack.GetGroupMask("broken", mask));

    int threshold = 0, maximum = 0, behaviour = 0;
    ASSERT_TRUE(pack.GetBankInfo(0, threshold, maximum, behaviour));
    // The default bank sets practically no bounds: the threshold is one above the smallest int and
    // the maximum is the largest int.
    EXPECT_EQ(threshold, -2147483647);
    EXPECT_EQ(maximum, 2147483647);
    EXPECT_EQ(behaviour, 3);
    ASSERT_TRUE(pack.GetBankInfoByName("Horns", index, threshold, maximum, behaviour));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(threshold, 2);
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(behaviour, 2);
    QanBankDesc b{};
    ASSERT_TRUE(pack.GetBankDescByName("Odd", b));
    EXPECT_EQ(b.maximumPlaybacks, 2147483647);  // not a number: unchanged
    EXPECT_EQ(b.behaviour, 3);
    EXPECT_FALSE(pack.GetBankInfoByName("horns", index, threshold, maximum, behaviour));
    EXPECT_EQ(index, -1);

    int priority = 0, group = 0;
    bool loop = false;
    // Group -3 does not exist, so there is no mode or bus to report and the query fails. The group
    // number has been written all the same.
    EXPECT_FALSE(pack.GetSoundInfo(0, priority, group, loop, mode, bus));
    EXPECT_EQ(group, -3);
}

TEST_F(SoundPack, EventParametersAndDescriptions)
{
    SoundPackWriter w;
    // The first params value is the no-repeat depth and the second the probability in percent.
    // Depth 3 comes back as 2, the number of candidates, and the 250 of the next event comes back
    // as 100.
    w.event({{"uid", "0"}, {"label", "Crash"}, {"type", "random"}, {"value", "4, 5"}, {"params", "3;50"}});
    w.event({{"uid", "1"}, {"label", "Wind"}, {"type", "random"}, {"value", "4"}, {"params", "0;250"}});
    // The quantity limits the split at semicolons, and the last part keeps the rest: "a;b;c;d" in
    // 3 parts gives "a", "b" and "c;d".
    w.event({{"uid", "2"}, {"label", "Tag"}, {"value", "1"}, {"customparam", "a;b;c;d"}, {"customparamqty", "3"}});
    w.event({{"uid", "3"}, {"value", "1"}, {"customparam", "x;y"}, {"customparamqty", "0"}});
    w.event({{"uid", "4"}, {"value", "1"}, {"customparam", "x;y"}, {"customparamqty", "7"}});
    w.event({{"uid", "5"}, {"value", "1"}, {"customparam", "x;y;z"}});
    w.size("events", "7");
    ASSERT_TRUE(Load(w));

    QanEventDesc d{};
    ASSERT_TRUE(pack.GetEventDescByName("crash", d));
    EXPECT_EQ(d.uid, 0);
    EXPECT_EQ(d.type, 0);
    EXPECT_EQ(d.noRepeatDepth, 2);
    EXPECT_EQ(d.probability, 50);
    ASSERT_EQ(d.candidateCount, 2);
    EXPECT_EQ(d.candidates[0], 4);
    EXPECT_EQ(d.candidates[1], 5);
    ASSERT_TRUE(pack.GetEventDesc(1, d));
    EXPECT_EQ(d.probability, 100);
    ASSERT_TRUE(pack.GetEventDesc(2, d));
    EXPECT_EQ(d.type, -1);
    ASSERT_EQ(d.customParamCount, 3);
    EXPECT_STREQ(d.customParams[2], "c;d");
    EXPECT_FALSE(pack.GetEventDesc(6, d));  // undefined
    EXPECT_EQ(pack.GetEventIndex("WIND"), 1);
    EXPECT_EQ(pack.GetEventIndex(""), 3);  // defined without a label
    EXPECT_EQ(pack.GetEventIndex("none"), -1);

    const char* text = "untouched";
    // The two failures differ in what they write. An event outside the table leaves the text
    // alone, while an index past the parts of an existing event, 3 of 3 below, sets it to null.
    EXPECT_FALSE(pack.GetEventCustomParam(7, 0, text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(pack.GetEventCustomParamByName("tag", 1, text));
    EXPECT_STREQ(text, "b");
    EXPECT_FALSE(pack.GetEventCustomParam(2, 3, text));
    EXPECT_EQ(text, nullptr);
    // Counts that are missing, below 1 or above the parts present take them all.
    for (int event : {3, 4}) {
        ASSERT_TRUE(pack.GetEventDesc(event, d));
        ASSERT_EQ(d.customParamCount, 2) << event;
        EXPECT_STREQ(d.customParams[1], "y");
    }
    ASSERT_TRUE(pack.GetEventDesc(5, d));
    EXPECT_EQ(d.customParamCount, 3);
    // An event outside the table gives -1, which keeps it apart from an event with a count of
    // zero.
    EXPECT_EQ(pack.GetEventSoundCount(7), -1);
    EXPECT_EQ(pack.GetEventSoundCountByName("crash"), 2);

    // One count above the parts present takes the parts there are.
    ASSERT_TRUE(Load(SoundPackWriter().event({{"uid", "0"}, {"value", "1"}, {"customparam", "x;y"}, {"customparamqty", "3"}})));
    ASSERT_TRUE(pack.GetEventDesc(0, d));
    ASSERT_EQ(d.customParamCount, 2);
    EXPECT_STREQ(d.customParams[0], "x");
    EXPECT_STREQ(d.customParams[1], "y");
}

// With depth 2 of 3 sounds, the first draw has three candidates, the second two and the third one.
// From then on the two latest sounds are withheld and a single one is free, so the first three
// draws repeat in the same order whatever the seed.
TEST_F(SoundPack, RandomChoicesWithholdRecentSoundsThenCycle)
{
    SoundPackWriter w;
    w.event({{"uid", "0"}, {"label", "e"}, {"type", "random"}, {"value", "1 2 3"}, {"params", "2"}});
    w.event({{"uid", "1"}, {"type", "random"}, {"value", "1,2,3"}, {"params", "0"}});
    ASSERT_TRUE(Load(w));
    for (unsigned seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        ASSERT_TRUE(pack.ResetEvent(0));
        const auto first = Choices(0, 3);
        EXPECT_EQ(std::set<int>(first.begin(), first.end()), (std::set<int>{1, 2, 3}));
        EXPECT_EQ(Choices(0, 3), first);
        EXPECT_EQ(Choices(0, 3), first);
        std::vector<int> all;
        // Lists the withheld sounds too, so it gives three while GetEventSoundCount, which counts
        // those free to be drawn, gives one.
        pack.GetEventSounds(0, all);
        EXPECT_EQ(std::set<int>(all.begin(), all.end()), (std::set<int>{1, 2, 3}));
        EXPECT_EQ(all.size(), 3u);
        EXPECT_EQ(pack.GetEventSoundCount(0), 1);  // two withheld
    }
    // Depth 0 withholds nothing: the chosen sound goes straight back.
    for (int i = 0; i < 20; ++i) {
        Choices(1, 1);
        EXPECT_EQ(pack.GetEventSoundCount(1), 3);
    }
}

TEST_F(SoundPack, PlaylistsProbabilityAndEventsWithoutType)
{
    SoundPackWriter w;
    w.event({{"uid", "0"}, {"label", "list"}, {"type", "playlist"}, {"value", "7,8,9"}});
    w.event({{"uid", "1"}, {"type", "random"}, {"value", "1,2"}, {"params", "0;0"}});
    w.event({{"uid", "2"}, {"type", "playlist"}, {"value", "1,2"}, {"params", "0;-20"}});
    w.event({{"uid", "3"}, {"value", "1,2"}});
    w.event({{"uid", "4"}, {"type", "random"}});
    ASSERT_TRUE(Load(w));
    std::srand(3);
    // A playlist runs in file order and starts over after its last sound. The fourth choice leaves
    // it pointing at 8, so the 7 drawn after the reset shows that the position went back to the
    // start.
    EXPECT_EQ(Choices(0, 4), (std::vector<int>{7, 8, 9, 7}));
    EXPECT_TRUE(pack.ResetEventByName("LIST"));
    int sound = 0;
    EXPECT_TRUE(pack.GetEventSoundByName("list", sound));
    EXPECT_EQ(sound, 7);
    // With probability 0 the call still succeeds but gives -1 for no sound. A negative probability
    // behaves the same, so callers must check the sound as well as the result.
    EXPECT_EQ(Choices(1, 10), std::vector<int>(10, -1));
    EXPECT_EQ(Choices(2, 10), std::vector<int>(10, -1));
    // An event without a type also reports success but writes nothing, so the caller's own start
    // value of -5 comes back.
    EXPECT_EQ(Choices(3, 3), std::vector<int>(3, -5));  // untouched
    EXPECT_FALSE(pack.GetEventSound(4, sound));  // no candidates
    // Uids 0 to 4 are in use, so 5 is the first one past the end.
    EXPECT_FALSE(pack.GetEventSound(5, sound));
    EXPECT_FALSE(pack.GetEventSound(-1, sound));
    EXPECT_FALSE(pack.ResetEvent(5));
    EXPECT_FALSE(pack.GetEventSoundByName("none", sound));
}

TEST_F(SoundPack, DamagedSectionsAndRecordsAreLeftOut)
{
    for (const char* size : {"", "many", "-1", "65537"}) {
        SCOPED_TRACE(size);
        SoundPackWriter w;
        w.sound({{"uid", "0"}, {"label", "a"}}).group({{"uid", "1"}}).bank({{"uid", "1"}});
        w.event({{"uid", "0"}, {"value", "0"}});
        for (const char* section : {"sounds", "groups", "banks", "events"})
            w.size(section, size);
        if (*size == 0)
            for (const char* section : {"sounds", "groups", "banks", "events"})
                w.withoutSize(section);
        // An unusable size drops its section but not the load. The groups lose even their default
        // entry, giving a count of 0 instead of size plus one.
        ASSERT_TRUE(Load(w));
        EXPECT_EQ(pack.GetSoundCount(), 0);
        EXPECT_EQ(pack.GetGroupCount(), 0);
        EXPECT_EQ(pack.GetBankCount(), 0);
        EXPECT_EQ(pack.GetEventCount(), 0);
        EXPECT_EQ(pack.GetSoundByLabel("a"), -1);
    }
    SoundPackWriter w;
    w.without("groups").without("events");
    w.sound({{"label", "nouid"}}).sound({{"uid", "-1"}, {"label", "negative"}});
    w.sound({{"uid", "2"}, {"label", "beyond"}}).sound({{"uid", "1"}, {"label", "kept"}});
    // Size 2 admits uids 0 and 1. The records with no uid, with -1 and with 2 are skipped, and
    // record 0 stays undefined. The count is still 2, because it comes from the size and not from
    // the records read.
    w.size("sounds", "2");
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(pack.GetSoundCount(), 2);
    EXPECT_EQ(pack.GetGroupCount(), 0);
    EXPECT_EQ(pack.GetSoundByLabel("kept"), 1);
    for (const char* label : {"nouid", "negative", "beyond"})
        EXPECT_EQ(pack.GetSoundByLabel(label), -1) << label;
}

TEST_F(SoundPack, UnreadableFilesLeaveThePackEmpty)
{
    SoundPackWriter w;
    w.sound({{"uid", "0"}, {"label", "a"}});
    w.groupMask({{"label", "all"}, {"mask", "-1"}});
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(pack.GetSoundCount(), 1);
    // The start tag of the sound is not closed, so the text is not well formed. The failed load
    // also discards the sound loaded before, so the old pack is not kept as a fallback.
    EXPECT_FALSE(LoadText("<soundpack><sounds size=\"1\"><sound uid=\"0\" </sounds>"));
    EXPECT_EQ(pack.GetSoundCount(), 0);
    EXPECT_FALSE(LoadText(""));
    EXPECT_FALSE(pack.LoadXml(dir.file("missing.xml").c_str()));
    EXPECT_EQ(pack.GetSoundByLabel("a"), -1);
    // A reload replaces every table but the group masks.
    ASSERT_TRUE(Load(w));
    ASSERT_TRUE(Load(SoundPackWriter().groupMask({{"label", "fx"}, {"mask", "2"}})));
    EXPECT_EQ(pack.GetSoundCount(), 0);
    int mask = 0;
    // This mask was written only by the earlier pack, so finding it next to "fx" shows that masks
    // add up over reloads.
    EXPECT_TRUE(pack.GetGroupMask("all", mask));
    EXPECT_EQ(mask, -1);
    EXPECT_TRUE(pack.GetGroupMask("fx", mask));
}

// Damaged texts found by fuzzing (a UTF-8 lead byte near the end, which
// made the former parser read past the text): refused, nothing read beyond.
TEST_F(SoundPack, FuzzedDamagedTextsAreRefused)
{
    for (const char* name : {"utf8-lead-at-end-1.xml", "utf8-lead-at-end-2.xml"}) {
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(qantest::CorpusFile("qan_sound_pack", name));
        // An unread or empty corpus file would be refused as well, and the test would then pass
        // without trying the damaged text.
        ASSERT_FALSE(bytes.empty()) << name;
        // Building the string from the byte range keeps the full length, even if the bytes include
        // a zero.
        EXPECT_FALSE(LoadText(std::string(bytes.begin(), bytes.end()))) << name;
        EXPECT_EQ(pack.GetSoundCount(), 0) << name;
    }
}

TEST_F(SoundPack, GeneratedPackAnswersEveryQuery)
{
    ASSERT_TRUE(LoadText(testsupport::GeneratedSoundPack(588, 48)));
    EXPECT_EQ(pack.GetSoundCount(), 588);
    EXPECT_EQ(pack.GetEventCount(), 48);
    // The last uid of 588 sounds, so the end of the table is covered.
    EXPECT_EQ(pack.GetSoundByLabel("sound587"), 587);
    EXPECT_EQ(pack.GetSoundByFilename("SOUND12.WAV"), 12);
    int mask = 0;
    EXPECT_TRUE(pack.GetGroupMask("music", mask));
    EXPECT_EQ(mask, 496);
    int sound = -1;
    // Every event of the generated pack must have at least one candidate, as a choice fails for an
    // event without any.
    for (int e = 0; e < 48; ++e)
        EXPECT_TRUE(pack.GetEventSound(e, sound));
}

} // namespace
