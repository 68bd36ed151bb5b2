/*
 * Builds a strip's detail and smooth codebooks by growing a first guess through cell splits and
 * refining it with Lloyd passes. A fresh codebook is made from the vectors alone; a continued one
 * starts as a copy of the held one and has a limited number of entries replaced. Passes leave
 * counts and distortions in `cells_` and indices in the vectors, and splitting and pruning rely on
 * these belonging together. `SaveVQStripCodebooks` comes after the strip has been written, when
 * `toSend` is final.
 */
#include "image_codecs/cvid/vq_training.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace kv {
namespace {

constexpr int kMaxPasses = 16;
constexpr double kMinimumDetailGain = 0.005;
constexpr double kMinimumSmoothGain = 0.0005;
constexpr int kMaxDistortion = INT16_MAX;

using Vectors = std::span<VQVector>;
using Entries = std::span<VQCodeword>;

Entries EntriesOf(VQCodebook& codebook) {
  return Entries(codebook.entries).first(codebook.size);
}

struct Centroid {
  void add(const VQCodeword& word) {
    for (size_t i = 0; i < word.size(); ++i) sums[i] += word[i];
    ++count;
  }

  // All zeros for an empty cell.
  VQCodeword mean() const {
    VQCodeword word{};
    for (size_t i = 0; count > 0 && i < word.size(); ++i)
      word[i] = static_cast<int16_t>((sums[i] + count / 2) / count);
    return word;
  }

  std::array<int64_t, 6> sums{};
  int count = 0;
};

// One Lloyd pass: gives each vector the entry that `find` answers, then moves each entry to the mean of its
// vectors. Answers the total distortion.
template <class Find>
int64_t AssignVectors(Vectors vectors, Entries entries, VQCells& cells, Find find) {
  std::array<Centroid, kVQMaxEntries> centroids;
  cells.distortions.fill(0);
  // The entries stay put until each vector has been placed, because `find` may read them. The
  // distortions are therefore measured against the old entries, not the means.
  for (VQVector& vector : vectors) {
    const VQMatch match = find(vector);
    vector.index = match.index;
    centroids[match.index].add(vector.value);
    cells.distortions[match.index] += match.distance;
  }
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = centroids[i].mean();
  std::ranges::transform(centroids, cells.counts.begin(), &Centroid::count);
  return std::accumulate(cells.distortions.begin(), cells.distortions.end(), int64_t{0});
}

int64_t AssignVQVectorsFullSearch(Vectors vectors, Entries entries, VQCells& cells) {
  const VQFullSearch search(entries);
  return AssignVectors(vectors, entries, cells, [&](const VQVector& vector) {
    const VQMatch match = search.nearest(vector.value);
    return VQMatch{std::min(match.distance, kMaxDistortion), match.index};
  });
}

int64_t AssignVQVectorsNeighbourSearch(Vectors vectors, Entries entries, VQCells& cells,
                                       const VQNeighbourTable& table) {
  // The full search holds weighted copies of the entries, which moved in the last pass, so it is
  // rebuilt; the table may date from an earlier pass.
  const VQFullSearch search(entries);
  return AssignVectors(vectors, entries, cells,
                       [&](const VQVector& vector) { return table.nearest(entries, search, vector); });
}

void ListMembers(Vectors vectors, VQCells& cells) {
  for (auto& members : cells.members) members.clear();
  for (uint32_t i = 0; i < vectors.size(); ++i) cells.members[vectors[i].index].push_back(i);
}

// The first of the entries that `qualifies` with the largest distortion above 0.
template <class Qualifies>
std::optional<uint8_t> WorstCell(const VQCells& cells, size_t size, Qualifies qualifies) {
  std::optional<uint8_t> worst;
  int64_t largest = 0;
  for (size_t i = 0; i < size; ++i) {
    // Ties go to the lower index, and a cell that fits its vectors exactly is not picked.
    if (cells.distortions[i] > largest && qualifies(i)) {
      largest = cells.distortions[i];
      worst = static_cast<uint8_t>(i);
    }
  }
  return worst;
}

// Seeds `slot` with the first vector of the cell that differs from its codeword, and divides the cell between
// the two. Vectors that the slot had before stay with it, but no longer count.
void SplitVQCell(Vectors vectors, Entries entries, VQCells& cells, uint8_t cell, uint8_t slot) {
  std::vector<uint32_t>& members = cells.members[cell];
  const auto seed =
      std::ranges::find_if(members, [&](uint32_t i) { return vectors[i].value != entries[cell]; });
  // Flat vectors of 10, 12 and 30 around a codeword of 17 seed the slot with 10. It then takes 10
  // and 12 and moves to 11, while 30 stays and becomes the cell's codeword. With no differing
  // vector, the slot keeps its entry.
  if (seed != members.end()) entries[slot] = vectors[*seed].value;

  std::vector<uint32_t>& moved = cells.members[slot];
  const ptrdiff_t earlier = std::ssize(moved);
  std::array<Centroid, 2> halves;
  cells.distortions[cell] = cells.distortions[slot] = 0;
  std::erase_if(members, [&](uint32_t i) {
    VQVector& vector = vectors[i];
    const int toCell = VQDistance(vector.value, entries[cell]);
    const int toSlot = VQDistance(vector.value, entries[slot]);
    const bool moves = toSlot < toCell;
    vector.index = moves ? slot : cell;
    cells.distortions[vector.index] += std::min({toCell, toSlot, kMaxDistortion});
    halves[moves].add(vector.value);
    if (moves) moved.push_back(i);
    return moves;
  });
  // Both parts are in ascending order, and merging keeps the list so; a later split of this cell
  // takes its seed from the first differing member.
  std::inplace_merge(moved.begin(), moved.begin() + earlier, moved.end());

  entries[cell] = halves[0].mean();
  entries[slot] = halves[1].mean();
  cells.counts[cell] = halves[0].count;
  cells.counts[slot] = halves[1].count;
}

// Into an empty cell or, once there is none, in place of the cell that matters least.
bool SplitWorstVQCell(Vectors vectors, Entries entries, VQCells& cells) {
  const auto worst = WorstCell(cells, entries.size(), [&](size_t i) { return cells.counts[i] > 1; });
  const auto counts = std::span(cells.counts).first(entries.size());
  const auto distortions = std::span(cells.distortions).first(entries.size());
  ptrdiff_t slot = std::ranges::find(counts, 0) - counts.begin();
  if (slot == std::ssize(counts)) slot = std::ranges::min_element(distortions) - distortions.begin();
  // Nothing can be gained when no cell with two or more vectors has distortion, or when the worst
  // one would have to replace itself.
  if (!worst || *worst == slot) return false;
  SplitVQCell(vectors, entries, cells, *worst, static_cast<uint8_t>(slot));
  return true;
}

// Removes the entries without vectors, and answers how many are left.
int PruneVQCodebook(Vectors vectors, Entries entries, const VQCells& cells) {
  std::array<uint8_t, kVQMaxEntries> newIndex{};
  int size = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (cells.counts[i] == 0) continue;
    newIndex[i] = static_cast<uint8_t>(size);
    // Compacts in place: `size` does not pass `i`, so no entry is overwritten before it is read.
    entries[size++] = entries[i];
  }
  for (VQVector& vector : vectors) vector.index = newIndex[vector.index];
  return size;
}

// Grows up to `entries.size()` entries from a single cell, and answers how many.
int GrowVQCodebook(Vectors vectors, Entries entries, VQCells& cells) {
  for (VQVector& vector : vectors) vector.index = 0;
  ListMembers(vectors, cells);
  cells.counts = {static_cast<int>(vectors.size())};
  cells.distortions = {INT32_MAX};
  entries[0] = vectors[0].value;
  // The limit allows about a third more splits than entries: 12 entries allow 15, of which the
  // first 11 can fill empty cells and the rest replace weak ones.
  for (size_t splits = 1; splits < 4 * entries.size() / 3 && SplitWorstVQCell(vectors, entries, cells);)
    ++splits;
  return PruneVQCodebook(vectors, entries, cells);
}

// Up to `limit` entries without vectors, the most often sent first; answered in the order of their indices.
std::vector<uint8_t> FindIdleEntries(const VQCodebook& codebook, const VQCells& cells, size_t limit) {
  std::vector<uint8_t> idle;
  for (int i = 0; i < codebook.size; ++i) {
    if (cells.counts[i] == 0) idle.push_back(static_cast<uint8_t>(i));
  }
  // Read as signed, the count of an entry that was never sent comes last.
  std::ranges::stable_sort(idle, std::greater(),
                           [&](uint8_t i) { return static_cast<int16_t>(codebook.sendCounts[i]); });
  idle.resize(std::min(idle.size(), limit));
  std::ranges::sort(idle);
  return idle;
}

// Chooses the entries to replace, and leaves a first guess for each in `prior`. Idle entries relieve the
// worst cells; what they leave of the allowance retires the worst cells themselves.
std::vector<uint8_t> ChooseReplacements(VQCodebookWork& work, Entries prior, VQCells& cells) {
  std::vector<uint8_t> replaced = FindIdleEntries(work.codebook, cells, work.targetSize);
  std::array<bool, kVQMaxEntries> kept;
  kept.fill(true);
  for (const uint8_t i : replaced) kept[i] = false;
  // Kept entries go back to the values the decoder holds; `prior` arrives with the means of their
  // vectors.
  for (size_t i = 0; i < prior.size(); ++i) {
    if (kept[i]) prior[i] = work.codebook.entries[i];
  }

  ListMembers(work.vectors, cells);
  size_t splits = 0;
  for (const bool keptCellsOnly : {true, false}) {
    for (; splits < replaced.size(); ++splits) {
      const auto worst = WorstCell(cells, prior.size(), [&](size_t i) { return kept[i] || !keptCellsOnly; });
      if (!worst) break;
      SplitVQCell(work.vectors, prior, cells, *worst, replaced[splits]);
      // The split moved this entry to a mean, but as long as it is kept it must match the
      // decoder's copy.
      if (kept[*worst]) prior[*worst] = work.codebook.entries[*worst];
      // No vector moved, so the same cell would be picked again. The slot is not counted as used
      // and stays available to the next round.
      if (cells.counts[replaced[splits]] == 0) break;
    }
  }

  // With a target of 20 and 12 splits, up to 8 of the worst kept entries are retired; their old
  // values serve as first guesses.
  for (size_t changes = splits; changes < static_cast<size_t>(work.targetSize); ++changes) {
    const auto worst = WorstCell(cells, prior.size(), [&](size_t i) { return kept[i]; });
    if (!worst) break;
    kept[*worst] = false;
    replaced.push_back(*worst);
  }
  std::ranges::sort(replaced);
  return replaced;
}

void Save(const VQCodebookWork& work, VQCodebook& held) {
  for (int i = 0; i < work.codebook.size; ++i) {
    // An entry that changed but was not sent must keep its old value, or the next frame would
    // build on something the decoder does not hold.
    if (work.toSend[i]) held.entries[i] = work.codebook.entries[i];
  }
  held.size = work.codebook.size;
  held.sendCounts = work.codebook.sendCounts;
}

}  // namespace

// Flat and busy vectors get entries of their own, in proportion to their numbers.
void VQTrainer::makeInitial(std::span<const VQVector> vectors, int targetSize, VQCodebook& codebook) {
  codebook.size = 0;
  if (std::ssize(vectors) <= targetSize) {
    for (const VQVector& vector : vectors) codebook.entries[codebook.size++] = vector.value;
    return;
  }

  int64_t budget = targetSize;
  int64_t remaining = std::ssize(vectors);
  int classStart = 0;
  // Lumas of 10, 10, 14 and 14 have an activity of 16 and so fall in the second class.
  for (const int classEnd : {16, 256, 4096, INT32_MAX}) {
    subset_.clear();
    std::ranges::copy_if(vectors, std::back_inserter(subset_), [&](const VQVector& vector) {
      const int activity = LumaActivity(vector.value);
      return activity >= classStart && activity < classEnd;
    });
    if (subset_.size() > 1) {
      // With 100 entries for 1000 vectors, a first class of 400 gets 40. If it uses them up, a
      // next class of 300 gets 300 * 60 / 600 = 30; what a class leaves unused passes to the later
      // ones.
      const int64_t quota =
          std::max<int64_t>(2, std::min<int64_t>(std::ssize(subset_) * budget / remaining, targetSize - 4));
      std::array<VQCodeword, kVQMaxEntries> grown{};
      const int count = GrowVQCodebook(subset_, Entries(grown).first(static_cast<size_t>(quota)), cells_);
      for (int i = 0; i < count && codebook.size < kVQMaxEntries; ++i)
        codebook.entries[codebook.size++] = grown[i];
      budget -= count;
    }
    remaining -= std::ssize(subset_);
    classStart = classEnd;
  }
}

Status VQTrainer::train(Vectors vectors, Entries entries, const Effort& effort) {
  int64_t distortion = AssignVQVectorsFullSearch(vectors, entries, cells_);
  const bool useNeighbours = vectors.size() >= 256 && entries.size() > VQNeighbourTable::kNeighbours;
  if (useNeighbours) neighbours_.build(entries);

  for (int pass = 0; pass < kMaxPasses; ++pass) {
    KV_TRY(effort.checkpoint());
    const int64_t next = useNeighbours ? AssignVQVectorsNeighbourSearch(vectors, entries, cells_, neighbours_)
                                       : AssignVQVectorsFullSearch(vectors, entries, cells_);
    // A fall from 10000 to 9960 is a gain of 0.004, which ends detail training but not smooth
    // training. Zero is tested first because it would be the divisor.
    if (next == 0 || static_cast<double>(distortion - next) / static_cast<double>(next) < effort.minimumGain)
      break;
    distortion = next;
  }
  return Status::Ok;
}

Status VQTrainer::makeFresh(VQCodebookWork& work, const Effort& effort) {
  work.codebook.size = 0;
  if (work.vectors.empty()) return Status::Ok;
  makeInitial(work.vectors, work.targetSize, work.codebook);
  KV_TRY(effort.checkpoint());
  // A refusal of -1 is the one that is asked about again.
  if (train(work.vectors, EntriesOf(work.codebook), effort) == Status::Failed) KV_TRY(effort.checkpoint());
  // Relies on the counts in `cells_` from the last pass of `train`, so nothing may assign other
  // vectors in between.
  work.codebook.size = PruneVQCodebook(work.vectors, EntriesOf(work.codebook), cells_);
  return Status::Ok;
}

void VQTrainer::retrain(VQCodebookWork& work, std::span<const VQCodeword> prior,
                        std::span<const uint8_t> replaced, const Effort& effort) {
  constexpr size_t kFewVectors = 128;
  std::array<VQCodeword, kVQMaxEntries> gathered;
  for (size_t i = 0; i < replaced.size(); ++i) {
    gathered[i] = prior[replaced[i]];
    work.toSend[replaced[i]] = true;
  }
  subset_.clear();
  // With few vectors, those of kept entries take part as well. The copies get indices into
  // `gathered`, which is why `update` assigns the originals again afterwards.
  std::ranges::copy_if(work.vectors, std::back_inserter(subset_), [&](const VQVector& vector) {
    return work.vectors.size() < kFewVectors || work.toSend[vector.index];
  });
  if (!subset_.empty() && !replaced.empty())
    Ignore(train(subset_, Entries(gathered).first(replaced.size()), effort));
  for (size_t i = 0; i < replaced.size(); ++i) work.codebook.entries[replaced[i]] = gathered[i];
}

void VQTrainer::update(VQCodebookWork& work, const Effort& effort) {
  VQCodebook& codebook = work.codebook;
  if (work.vectors.empty()) return;
  const auto allowance = static_cast<int>(std::min<size_t>(work.vectors.size(), work.targetSize));
  if (codebook.size == 0) {
    makeInitial(work.vectors, allowance, codebook);
    std::fill_n(work.toSend.begin(), codebook.size, true);
    Ignore(train(work.vectors, EntriesOf(codebook), effort));
    return;
  }

  std::fill(codebook.entries.begin() + codebook.size, codebook.entries.end(), VQCodeword{});
  // The assignment below moves entries, so it works on a copy while `codebook` keeps what the
  // decoder holds.
  std::array<VQCodeword, kVQMaxEntries> priorEntries = codebook.entries;
  AssignVQVectorsFullSearch(work.vectors, Entries(priorEntries).first(codebook.size), cells_);
  // The added entries have no vectors yet, so `FindIdleEntries` can offer them as places for
  // replacements. With 100 entries and an allowance of 20 the codebook grows to 120; it stops at
  // 256.
  codebook.size = std::min(codebook.size + allowance, kVQMaxEntries);

  const Entries prior = Entries(priorEntries).first(codebook.size);
  const std::vector<uint8_t> replaced = ChooseReplacements(work, prior, cells_);
  retrain(work, prior, replaced, effort);
  // Gives the vectors their final indices. Kept entries that the decoder already has move to their
  // means here too, but they are not marked, so neither the writer nor `Save` takes those values.
  AssignVQVectorsFullSearch(work.vectors, EntriesOf(codebook), cells_);
}

Status VQTrainer::buildCodebooks(VQStripWork& work, const VQStripCodebooks& held,
                                 const VQCheckpoint& checkpoint) {
  const Effort detailEffort{kMinimumDetailGain, checkpoint};
  const Effort smoothEffort{kMinimumSmoothGain, checkpoint};
  work.detail.toSend = work.smooth.toSend = {};
  KV_TRY(checkpoint());
  if (!work.continued) {
    KV_TRY(makeFresh(work.detail, detailEffort));
    return makeFresh(work.smooth, smoothEffort);
  }
  work.detail.codebook = held.detail;
  work.smooth.codebook = held.smooth;
  update(work.detail, detailEffort);
  // `update` ignores refusals during its own passes, so a request to stop takes effect here.
  KV_TRY(checkpoint());
  update(work.smooth, smoothEffort);
  return Status::Ok;
}

void SaveVQStripCodebooks(const VQStripWork& work, VQStripCodebooks& held) {
  Save(work.detail, held.detail);
  Save(work.smooth, held.smooth);
}

}  // namespace kv
