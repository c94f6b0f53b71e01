/*
 * Gives each interval a column and the column count of its overlap cluster in one sweep. Indices
 * are sorted by start, longer first, then each interval takes the first column whose last end is
 * at or before its start. When an interval starts at or after the furthest end of the open
 * cluster, that cluster is closed and its column count is written to every member.
 */
#include "scheduler/TSchedulerOverlapLayout.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

qint64 FinishOf(const TSchedulerOverlapLayout::TInterval& i) {
  // An empty or reversed interval counts as one unit long: [5, 5) ends at 6.
  return std::max(i.Finish, i.Start + 1);
}

}  // namespace

QList<TSchedulerOverlapLayout::TPlace> TSchedulerOverlapLayout::Arrange(
    const QList<TInterval>& intervals) {
  QList<TPlace> places(intervals.size());
  std::vector<int> order(static_cast<size_t>(intervals.size()));
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps identical intervals in input order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (intervals[a].Start != intervals[b].Start) return intervals[a].Start < intervals[b].Start;
    return FinishOf(intervals[a]) > FinishOf(intervals[b]);
  });
  std::vector<qint64> columnEnds;  // end of the last interval in each column
  std::vector<int> cluster;        // members of the open cluster
  qint64 clusterEnd = 0;
  auto closeCluster = [&] {
    for (int m : cluster) places[m].ColumnCount = static_cast<int>(columnEnds.size());
    cluster.clear();
    columnEnds.clear();
  };
  for (int index : order) {
    const TInterval& iv = intervals[index];
    // Because the intervals are half-open, touching ones get separate clusters: [0, 10) and [10,
    // 20) each end up with column 0 and a count of 1.
    if (!cluster.empty() && iv.Start >= clusterEnd) closeCluster();
    size_t column = 0;
    while (column < columnEnds.size() && columnEnds[column] > iv.Start) ++column;
    if (column == columnEnds.size()) columnEnds.push_back(0);
    columnEnds[column] = FinishOf(iv);
    places[index].Column = static_cast<int>(column);
    clusterEnd = cluster.empty() ? FinishOf(iv) : std::max(clusterEnd, FinishOf(iv));
    cluster.push_back(index);
  }
  closeCluster();
  return places;
}
