// Read-back after a write: what counts as taken, and what a read left out.
#include "device/settings_compare.h"

#include <gtest/gtest.h>

namespace {

device::DeviceSettings record() {
    device::DeviceSettings s{};
    for (int a = 0; a < 3; ++a) {
        s.active[a] = 1;
        s.encType[a] = 3;
        s.dim[a] = 1;
        s.encPeriod[a] = 0.02;
        s.originOffset[a] = 0.0;
    }
    s.resolution = 3;
    return s;
}

TEST(ReadBack, ValuesWithinTheirSentPrecisionCountAsTaken) {
    device::DeviceSettings got = record();
    got.encPeriod[0] = 0.0200004;   // a device that keeps six decimals
    got.originOffset[1] = 0.00004;  // within half the last of the four decimals sent
    EXPECT_TRUE(device::compareReadBack(record(), got, true).empty());
}

TEST(ReadBack, EachDifferingFieldIsNamedWithBothValues) {
    device::DeviceSettings got = record();
    got.dim[1] = 2;
    got.encPeriod[2] = 0.021;
    got.originOffset[0] = 0.5;  // also changes the mode that reads back: not used -> per instruction
    got.resolution = 4;
    got.active[2] = 0;
    const std::vector<std::string> diffs = device::compareReadBack(record(), got, true);
    const std::vector<std::string> expected = {
        "decimal_places: sent 3, the device reports 4",
        "axes.x.machine_zero.offset_mm: sent 0.0, the device reports 0.5",
        "axes.y.unit: sent \"mm\", the device reports \"cm\"",
        "axes.z.in_use: sent true, the device reports false",
        "axes.z.signal_period_mm: sent 0.02, the device reports 0.021",
    };
    EXPECT_EQ(diffs, expected);
}

// A file value with more decimals than its command carries goes out rounded; the read-back is compared
// with what went out, and the rounding is named unless the device reports the file's value after all.
TEST(ReadBack, RoundedValuesAreNamedWithFileAndSentValue) {
    device::DeviceSettings file = record();
    file.encPeriod[0] = 0.1 + 0.2;    // 0.30000000000000004
    file.originOffset[2] = 12.34567;  // five decimals; the command carries four
    file.encPeriod[1] = 0.0000004;    // fits ten decimals: not rounded
    const device::DeviceSettings sent = device::settingsAsSent(file);
    EXPECT_EQ(sent.encPeriod[0], 0.3);
    EXPECT_EQ(sent.originOffset[2], 12.3457);
    EXPECT_EQ(sent.encPeriod[1], 0.0000004);
    EXPECT_TRUE(device::compareReadBack(sent, sent, true).empty());

    device::ReadResult replied;
    replied.encPeriodReplied = replied.originOffsetReplied = true;
    const std::vector<std::string> expected = {
        "axes.x.signal_period_mm: 0.30000000000000004 in the file, sent as 0.3 (the command carries 10 "
        "decimals)",
        "axes.z.machine_zero.offset_mm: 12.34567 in the file, sent as 12.3457 (the command carries 4 "
        "decimals)",
    };
    EXPECT_EQ(device::roundedValues(file, sent, replied), expected);

    // A device that keeps the offset in its own precision and reports the file's value: restored.
    device::DeviceSettings kept = sent;
    kept.originOffset[2] = 12.34567;
    EXPECT_EQ(device::roundedValues(file, kept, replied), std::vector<std::string>{expected[0]});
    // No answer to the read-back: nothing shows the value restored.
    EXPECT_EQ(device::roundedValues(file, kept, device::ReadResult{}), expected);
}

TEST(ReadBack, InUseIsLeftOutWhenTheCountWasNotRead) {
    device::DeviceSettings got = record();
    got.active[1] = 0;
    EXPECT_TRUE(device::compareReadBack(record(), got, false).empty());
}

TEST(ReadBack, MissingPartsOfAReadAreNamed) {
    device::ReadResult complete;
    complete.versionReplied = complete.encTypeReplied = complete.encPeriodReplied = complete.encDirReplied =
        true;
    complete.dimReplied = complete.originOffsetReplied = complete.resolutionReplied = true;
    complete.encNumberQueried = complete.encNumberReplied = true;
    for (bool& derived : complete.originModeDerived) derived = true;
    EXPECT_TRUE(device::missingFromRead(complete, true).empty());

    device::ReadResult partial = complete;
    partial.dimReplied = false;
    partial.originModeDerived[1] = false;
    partial.encNumberReplied = false;
    const std::vector<std::string> missing = device::missingFromRead(partial, true);
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[0], "the units");
    EXPECT_EQ(missing[1].rfind("the machine-zero mode of axis Y", 0), 0u);
    EXPECT_EQ(missing[2], "the number of axes in use");
    EXPECT_EQ(device::missingFromRead(partial, false).size(), 2u);
}

}  // namespace
