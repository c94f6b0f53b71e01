// Local date-times built without a look at the zone file per value: the
// same QDateTime as Qt's own local-time constructor in zones with and
// without daylight saving (gap and repeated hour included), TZ pinned to
// the zone file when unset, and a replaced zone file followed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "data/framework/TDateTimeConv.h"
#include "data/framework/TLocalZone.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

namespace fs = std::filesystem;

const char* const kZoneInfo = "/usr/share/zoneinfo/";

// Saves TZ and puts it back (and the library's zone with it) afterwards.
class LocalZoneTest : public ::testing::Test {
 protected:
  LocalZoneTest() {
    if (const char* tz = std::getenv("TZ")) FSaved = tz;
  }
  ~LocalZoneTest() override {
    FSaved ? setenv("TZ", FSaved->c_str(), 1) : unsetenv("TZ");
    tzset();
  }
  static void UseZone(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  static int OffsetOn(const QDateTime& value) { return value.offsetFromUtc(); }

 private:
  std::optional<std::string> FSaved;
};

TEST_F(LocalZoneTest, MatchesQtsLocalTimeAroundDaylightSavingChanges) {
  struct TCase {
    const char* Zone;
    QDate Date;
    QTime Time;
    int Offset;  // seconds east of UTC; 0 where the time does not exist
  };
  const TCase cases[] = {
      {"Europe/Berlin", {2024, 3, 31}, {1, 59, 59}, 3600},
      {"Europe/Berlin", {2024, 3, 31}, {2, 30}, 0},  // skipped by the clock
      {"Europe/Berlin", {2024, 3, 31}, {3, 0}, 7200},
      {"Europe/Berlin", {2024, 10, 27}, {1, 30}, 7200},
      {"Europe/Berlin", {2024, 10, 27}, {2, 30}, -1},  // passed twice
      {"Europe/Berlin", {2024, 10, 27}, {3, 0}, 3600},
      {"Europe/Berlin", {2024, 7, 1}, {12, 0}, 7200},
      {"Asia/Tokyo", {2024, 3, 31}, {2, 30}, 32400},
      {"Asia/Tokyo", {2024, 10, 27}, {2, 30}, 32400},
      {"Asia/Tokyo", {1899, 12, 30}, {0, 0}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Date.toString(Qt::ISODate).toStdString() + " " +
                 c.Time.toString().toStdString());
    UseZone(c.Zone);
    const QDateTime ours = TDateTimeConv::LocalDateTime(c.Date, c.Time);
    const QDateTime qts(c.Date, c.Time);
    EXPECT_EQ(ours.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(ours.isValid(), qts.isValid());
    EXPECT_EQ(ours.date(), qts.date());
    EXPECT_EQ(ours.time(), qts.time());
    EXPECT_EQ(ours.toMSecsSinceEpoch(), qts.toMSecsSinceEpoch());
    if (c.Offset <= 0) continue;
    EXPECT_EQ(OffsetOn(ours), c.Offset);
    // Through the date-time number too.
    EXPECT_EQ(TDateTimeConv::ToDateTime(TDateTimeConv::FromDateTime(qts)), qts);
  }
}

// Every quarter hour of the days around both switches, each converted
// twice (the second time from the remembered offset of its day), comes out
// as Qt's own constructor makes it: gaps, repeated hours and the days next
// to them included.
TEST_F(LocalZoneTest, RememberedDayOffsetsGiveQtsLocalTimes) {
  struct TDays {
    const char* Zone;
    QDate First;
    int Days;
  };
  const TDays spans[] = {{"Europe/Berlin", {2024, 3, 30}, 3},
                         {"Europe/Berlin", {2024, 10, 26}, 3},
                         {"America/Sao_Paulo", {2018, 11, 3}, 3},  // switch at midnight
                         {"Asia/Tokyo", {2024, 3, 30}, 2}};
  for (const TDays& span : spans) {
    UseZone(span.Zone);
    for (int pass = 0; pass < 2; ++pass) {
      for (int d = 0; d < span.Days; ++d) {
        const QDate date = span.First.addDays(d);
        for (int minute = 0; minute < 24 * 60; minute += 15) {
          const QTime time = QTime(0, 0).addSecs(minute * 60);
          SCOPED_TRACE(std::string(span.Zone) + " " +
                       QDateTime(date, time, Qt::UTC).toString(Qt::ISODate).toStdString());
          const QDateTime ours = TDateTimeConv::LocalDateTime(date, time);
          const QDateTime qts(date, time);
          ASSERT_EQ(ours.timeSpec(), Qt::LocalTime);
          ASSERT_EQ(ours.isValid(), qts.isValid());
          ASSERT_EQ(ours.date(), qts.date());
          ASSERT_EQ(ours.time(), qts.time());
          ASSERT_EQ(ours.toMSecsSinceEpoch(), qts.toMSecsSinceEpoch());
        }
      }
    }
  }
}

// An offset remembered under one zone is never used under another.
TEST_F(LocalZoneTest, RememberedOffsetsFollowAChangeOfZone) {
  const QDate date(2023, 7, 3);  // a day no other case here converts
  const QTime noon(12, 0);
  UseZone("Asia/Tokyo");
  const QDateTime tokyo = TDateTimeConv::LocalDateTime(date, noon);
  EXPECT_EQ(tokyo.time(), noon);
  EXPECT_EQ(OffsetOn(tokyo), 32400);
  UseZone("Europe/Berlin");
  const QDateTime berlin = TDateTimeConv::LocalDateTime(date, noon);
  EXPECT_EQ(berlin.time(), noon);
  EXPECT_EQ(OffsetOn(berlin), 7200);
  EXPECT_EQ(berlin.toMSecsSinceEpoch(), QDateTime(date, noon).toMSecsSinceEpoch());
}

TEST_F(LocalZoneTest, PinsAnUnsetZoneToItsFileAndFollowsTheFile) {
  TempDir dir;
  const fs::path file = dir.Path() / "localtime";
  fs::copy_file(fs::path(kZoneInfo) / "Europe/Berlin", file);
  TLocalZone zone(file.string(), std::chrono::nanoseconds(0));
  unsetenv("TZ");
  zone.Pin();
  ASSERT_TRUE(zone.Pinned());
  ASSERT_NE(std::getenv("TZ"), nullptr);
  EXPECT_EQ(std::string(std::getenv("TZ")), ":" + file.string());
  const QDate winter(2024, 1, 15);
  EXPECT_EQ(OffsetOn(QDateTime(winter, QTime(12, 0))), 3600);

  // The machine's zone changes: a new file takes the old one's place.
  const fs::path next = dir.Path() / "next";
  fs::copy_file(fs::path(kZoneInfo) / "Asia/Tokyo", next);
  fs::rename(next, file);
  zone.Pin();
  EXPECT_EQ(OffsetOn(QDateTime(winter, QTime(12, 0))), 32400);
  EXPECT_EQ(std::string(std::getenv("TZ")), ":" + file.string());
}

TEST_F(LocalZoneTest, LeavesAZoneSetByTheUserAlone) {
  UseZone("Asia/Tokyo");
  TLocalZone zone("/nonexistent/localtime", std::chrono::nanoseconds(0));
  zone.Pin();
  EXPECT_FALSE(zone.Pinned());
  EXPECT_EQ(std::string(std::getenv("TZ")), "Asia/Tokyo");

  // Someone else takes over after the pin: the zone lets go.
  TempDir dir;
  const fs::path file = dir.Path() / "localtime";
  fs::copy_file(fs::path(kZoneInfo) / "Europe/Berlin", file);
  TLocalZone pinned(file.string(), std::chrono::nanoseconds(0));
  unsetenv("TZ");
  pinned.Pin();
  ASSERT_TRUE(pinned.Pinned());
  UseZone("Asia/Tokyo");
  pinned.Pin();
  EXPECT_FALSE(pinned.Pinned());
  EXPECT_EQ(std::string(std::getenv("TZ")), "Asia/Tokyo");
}

}  // namespace
}  // namespace kura::test
