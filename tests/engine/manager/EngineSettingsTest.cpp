// Engine settings: the rule each setter applies, the "engine is active"
// rule, activation failures, the locale list and the custom function table.
#include <gtest/gtest.h>

#include <functional>

#include "engine/error/EDatabaseError.h"
#include "engine/manager/TKuraEngineInstance.h"

namespace kura {
namespace {

// One row of the parameterised suite. Set applies one setter to a fresh engine and Get reads the
// stored field back as text, so numeric and string settings compare with the same EXPECT_EQ. Name
// becomes the test-name suffix through the generator at the end of the instantiation, so each Name
// must be unique and a valid identifier.
struct TSettingCase {
  const char* Name;
  std::function<void(TKuraEngineInstance&)> Set;
  std::function<std::string(const TKuraEngineSettings&)> Get;
  std::string Expected;
};

class SettingRuleTest : public ::testing::TestWithParam<TSettingCase> {};

// Each case starts from a default-constructed, inactive engine. Expected is therefore the setter's
// rule applied to the defaults. For example, ThresholdAbove100Ignored expects "1": the setter
// drops 150, and the untouched default is read back.
TEST_P(SettingRuleTest, StoresTheValueTheRuleGives) {
  TKuraEngineInstance engine;
  GetParam().Set(engine);
  EXPECT_EQ(GetParam().Get(engine.Settings()), GetParam().Expected);
}

// Turns counters into strings so that every Get lambda can share one return type with the
// string-valued settings.
std::string Num(uint64_t value) {
  return std::to_string(value);
}

// Buffer sizes and counts below a floor are raised to it: data size 100 becomes 8192, data count 3
// becomes 16, index size 1000 becomes 32768, index count 7 becomes 8, blob size 8191 becomes 8192,
// and blob count 31 becomes 32. Sizes above the floor, such as 1 << 20 = 1048576, are kept. An
// extension without a leading dot gets one, and one that has a dot is kept. A threshold above 100
// or a read-lock count of 0 is dropped, leaving the defaults 1 and 100. The engine version cannot
// be set at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingRuleTest,
    ::testing::Values(
        TSettingCase{"DataSizeClamped", [](auto& e) { e.SetMaxTableDataBufferSize(100); },
                     [](const auto& s) { return Num(s.Buffers.MaxDataBufferSize); }, "8192"},
        TSettingCase{"DataCountClamped", [](auto& e) { e.SetMaxTableDataBufferCount(3); },
                     [](const auto& s) { return Num(s.Buffers.MaxDataBufferCount); }, "16"},
        TSettingCase{"IndexSizeClamped", [](auto& e) { e.SetMaxTableIndexBufferSize(1000); },
                     [](const auto& s) { return Num(s.Buffers.MaxIndexBufferSize); }, "32768"},
        TSettingCase{"IndexCountClamped", [](auto& e) { e.SetMaxTableIndexBufferCount(7); },
                     [](const auto& s) { return Num(s.Buffers.MaxIndexBufferCount); }, "8"},
        TSettingCase{"BlobSizeClamped", [](auto& e) { e.SetMaxTableBlobBufferSize(8191); },
                     [](const auto& s) { return Num(s.Buffers.MaxBlobBufferSize); }, "8192"},
        TSettingCase{"BlobCountClamped", [](auto& e) { e.SetMaxTableBlobBufferCount(31); },
                     [](const auto& s) { return Num(s.Buffers.MaxBlobBufferCount); }, "32"},
        TSettingCase{"LargeSizeKept", [](auto& e) { e.SetMaxTableIndexBufferSize(1 << 20); },
                     [](const auto& s) { return Num(s.Buffers.MaxIndexBufferSize); }, "1048576"},
        TSettingCase{"ExtensionGetsDot",
                     [](auto& e) { e.SetTableExtension(&TKuraTableExtensions::Data, "xyz"); },
                     [](const auto& s) { return s.Extensions.Data; }, ".xyz"},
        TSettingCase{"ExtensionKeepsDot",
                     [](auto& e) { e.SetTableExtension(&TKuraTableExtensions::BlobUpgrade, ".q"); },
                     [](const auto& s) { return s.Extensions.BlobUpgrade; }, ".q"},
        TSettingCase{"ThresholdAbove100Ignored",
                     [](auto& e) { e.SetTableFilterIndexThreshhold(150); },
                     [](const auto& s) { return Num(s.TableFilterIndexThreshhold); }, "1"},
        TSettingCase{"Threshold100Stored", [](auto& e) { e.SetTableFilterIndexThreshhold(100); },
                     [](const auto& s) { return Num(s.TableFilterIndexThreshhold); }, "100"},
        TSettingCase{"ReadLockCountZeroIgnored", [](auto& e) { e.SetTableMaxReadLockCount(0); },
                     [](const auto& s) { return Num(s.TableMaxReadLockCount); }, "100"},
        TSettingCase{"VersionUnchangeable", [](auto& e) { e.SetEngineVersion("9"); },
                     [](const auto& s) { return s.EngineVersion; }, "4.50 Build 5"}),
    [](const auto& info) { return std::string(info.param.Name); });

// While the engine is active, a setter refuses a value that differs from the stored one. It throws
// EDatabaseError, and the old value stays in place. Setting the value the engine already holds is
// accepted. FilterRecordCounts is not guarded and changes at any time.
TEST(EngineActiveRule, SettingsChangeOnlyWhileInactive) {
  TKuraEngineInstance engine;
  engine.SetActive(true);
  // FAIL is reached only if the setter returned without throwing, so the catch block is what
  // checks the exact message.
  try {
    engine.SetLockFileName("other.lck");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation when the engine is active");
  }
  // The refused change leaves the default lock file name in place.
  EXPECT_EQ(engine.Settings().LockFileName, "kura.lck");
  EXPECT_NO_THROW(engine.SetLockFileName("kura.lck"));       // same value: accepted
  EXPECT_NO_THROW(engine.SetMaxTableDataBufferSize(32768));  // the current value
  // 9000 differs from the stored 32768, so it is refused. The rule compares against the stored
  // value, not against what the clamp would produce.
  EXPECT_THROW(engine.SetMaxTableDataBufferSize(9000), EDatabaseError);
  // Replacing the function table is refused while active, even with an empty table.
  EXPECT_THROW(engine.SetFunctions({}), EDatabaseError);
  EXPECT_NO_THROW(engine.SetFilterRecordCounts(false));  // free at any time
  EXPECT_FALSE(engine.Settings().FilterRecordCounts);
  engine.SetActive(false);
  EXPECT_NO_THROW(engine.SetLockFileName("other.lck"));
}

// Locale lookups need an activated manager; on an inactive engine they throw instead of returning
// an empty list.
TEST(EngineActiveRule, LocaleQueriesNeedAnActiveEngine) {
  TKuraEngineInstance engine;
  EXPECT_THROW(engine.GetLocaleNames(), EDatabaseError);
}

// The startup and shutdown handlers each run exactly once per real change of state. The second
// SetActive(true) changes nothing, so no second "start;" appears, and calls must read exactly
// "start;stop;".
TEST(EngineActivation, StartupAndShutdownHandlersRunAroundTheManager) {
  TKuraEngineInstance engine;
  std::string calls;
  engine.SetOnStartup([&] { calls += "start;"; });
  engine.SetOnShutdown([&] { calls += "stop;"; });
  engine.SetActive(true);
  engine.SetActive(true);  // unchanged: nothing
  EXPECT_TRUE(engine.Manager().Initialized());
  engine.SetActive(false);
  EXPECT_EQ(calls, "start;stop;");
}

// In each entry, the second value is the result type, and 0 there means none. Activation checks
// every entry and names the first one that has no result type. A parameter entry whose first value
// is 0 is refused in the same way.
TEST(EngineActivation, FunctionWithoutResultTypeKeepsTheEngineInactive) {
  TKuraEngineInstance engine;
  engine.SetFunctions({{"Good", 6, 0, {{1, 0}}}, {"NoResult", 0, 0, {}}});
  try {
    engine.SetActive(true);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No function result type for function 'NoResult'");
  }
  // A failed activation leaves the engine inactive. That is why SetFunctions on the next line is
  // allowed; it would throw on an active engine.
  EXPECT_FALSE(engine.Active());
  engine.SetFunctions({{"F", 6, 0, {{1, 0}, {0, 0}}}});
  EXPECT_THROW(engine.SetActive(true), EDatabaseError);
  EXPECT_FALSE(engine.Active());
}

// Positions are 1-based. With two functions, positions 0 and 3 are out of range and give nullptr,
// and position 2 is the second entry, Join. Lookup by name ignores case, so "JOIN" finds Join.
// Deactivating empties the table, and the manager reference stays usable afterwards.
TEST(EngineActivation, FunctionTableByPositionAndName) {
  TKuraEngineInstance engine;
  engine.SetFunctions({{"Twice", 6, 0, {{6, 0}}}, {"Join", 1, 0, {{1, 0}, {1, 0}}}});
  engine.SetActive(true);
  TKuraEngineManager& manager = engine.Manager();
  ASSERT_EQ(manager.FunctionCount(), 2u);
  EXPECT_EQ(manager.GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(manager.GetFunctionDefinitionByPos(3), nullptr);
  EXPECT_EQ(manager.GetFunctionDefinitionByPos(2)->FunctionName, "Join");
  const TKuraFunctionDefinition* join = manager.GetFunctionDefinitionByName("JOIN");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->ParamCount, 2);
  EXPECT_EQ(manager.GetFunctionDefinitionByName("none"), nullptr);
  engine.SetActive(false);
  EXPECT_EQ(manager.FunctionCount(), 0u);
}

// "ANSI Standard" is listed first with ID 0. An unknown name also converts to 0, so only
// IsValidLocaleConstant tells an unknown name apart from ANSI. Name comparison ignores case.
TEST(EngineLocales, AnsiStandardFirstAndNamesCompareWithoutCase) {
  TKuraEngineInstance engine;
  engine.SetActive(true);
  const auto names = engine.GetLocaleNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front().first, "ANSI Standard");
  EXPECT_EQ(names.front().second, 0u);
  EXPECT_EQ(engine.ConvertLocaleConstantToID("ANSI Standard"), 0u);
  EXPECT_EQ(engine.ConvertLocaleConstantToID("ansi standard"), 0u);
  EXPECT_EQ(engine.ConvertLocaleConstantToID("No Such Locale"), 0u);
  EXPECT_FALSE(engine.IsValidLocaleConstant("No Such Locale"));
  EXPECT_TRUE(engine.IsValidLocaleConstant("ANSI STANDARD"));
  EXPECT_TRUE(engine.IsValidLocale(0));
  // Japanese is listed under its identifier, and its name maps back to it.
  const std::string japanese = engine.ConvertIDToLocaleConstant(1041);
  ASSERT_FALSE(japanese.empty());
  EXPECT_EQ(engine.ConvertLocaleConstantToID(japanese), 1041u);
  EXPECT_TRUE(engine.IsValidLocale(1041));
  EXPECT_EQ(engine.ConvertIDToLocaleConstant(0x7FFF), "");
}

// Each locale's map lists the 256 byte values in sorted order. The map for ID 0 is the identity.
// For 1033, marking every entry in seen yields 256 true values only if no byte repeats, which
// makes the map a permutation. The first 32 entries keep their place.
TEST(EngineLocales, CharacterMapIsAPermutationKeepingControlCodes) {
  TKuraEngineInstance engine;
  engine.SetActive(true);
  const TKuraLocaleList& locales = engine.Manager().Locales();
  const auto& ansi = locales.GetLocaleCharMap(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ansi[i], i);
  const auto& english = locales.GetLocaleCharMap(1033);
  std::array<bool, 256> seen{};
  for (int i = 0; i < 256; ++i) seen[english[i]] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(english[i], i);
  // Letters sort before their neighbours in code order would: 'a' < 'B'.
  const auto pos = [&](uint8_t c) {
    return std::find(english.begin(), english.end(), c) - english.begin();
  };
  EXPECT_LT(pos('a'), pos('B'));
  // An unknown identifier gives the first entry's (identity) map.
  EXPECT_EQ(&locales.GetLocaleCharMap(0x7FFF), &locales.GetLocaleCharMap(0));
}

// Default is static and needs no active engine. ID 0 gives ISO-style dates and a 24-hour time.
// 1033 includes AMPM in its long time format, while 1031 uses a comma as decimal separator and has
// no AMPM.
TEST(EngineLocales, DefaultSettingsOfAnsiAreTheFixedSet) {
  const TKuraLocaleSettings s = TKuraLocaleSettings::Default(0);
  EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(s.DecimalSeparator, ".");
  EXPECT_EQ(s.LongDayNames[0], "Sunday");
  const TKuraLocaleSettings us = TKuraLocaleSettings::Default(1033);
  EXPECT_EQ(us.LongMonthNames[0], "January");
  EXPECT_EQ(us.ShortDayNames[1], "Mon");
  EXPECT_NE(us.LongTimeFormat.find("AMPM"), std::string::npos);
  const TKuraLocaleSettings de = TKuraLocaleSettings::Default(1031);
  EXPECT_EQ(de.DecimalSeparator, ",");
  EXPECT_EQ(de.LongTimeFormat.find("AMPM"), std::string::npos);
}

}  // namespace
}  // namespace kura
