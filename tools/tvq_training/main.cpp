// Trains the 'TVQ1' codebooks and long code lists, and prints them as src/vq_transform/tvq/trained_tables.h.
//
// That file is frozen: streams can be read only with the tables that wrote them. This program records how it
// was made.
#include <cstdio>
#include <cstdlib>

#include "tvq_training/codebook_trainer.h"
#include "vq_transform/tvq/vector_quantizer.h"

namespace kv::tvq::training {
namespace {

// Scenes, shifts, grain and both trainings draw from the one generator this seeds, so another
// value, or one draw more or less, changes what is drawn after it.
constexpr uint32_t kSeed = 1;
constexpr int kSceneCount = 240;
// Taken in turn by scene number. Seven entries and the cycle of five in Footage share no factor,
// so each entry meets both sizes of miss.
constexpr float kMultipliers[] = {0.1f, 0.25f, 0.5f, 1, 1, 2, 4};

// The fixed codes fill the prefixes 111 and 1101, which leaves 0, 10 and 1100 for the other 250
// symbols.
const ListOutline kIntraMeans = {
    .lowestSymbol = kLowestIntraMean,
    .symbolCount = 256,
    .fixedCodes =
        {{25, "1111"}, {26, "1110"}, {0, "110111"}, {27, "110100"}, {148, "110101"}, {149, "110110"}},
    .minLength = 6,
    .maxLength = 20,
    .longestSymbol = 254};

const ListOutline kInterMeans = {
    .lowestSymbol = kLowestInterMean,
    .symbolCount = 512,
    .fixedCodes =
        {{0, "1"}, {1, "011"}, {-1, "0101"}, {-2, "01000"}, {-3, "01001"}, {2, "00111"}, {3, "00110"}},
    .minLength = 5,
    .maxLength = 22,
    .longestSymbol = -256};

// Apart from the code of 0, the last bit of a fixed code is the sign, 1 for negative. Together
// they leave only the prefix 0000.
const ListOutline kVectorDifferences = {
    .lowestSymbol = kLowestVectorDifference,
    .symbolCount = kVectorDifferenceCount,
    .fixedCodes = {{0, "1"}, {-1, "011"}, {1, "010"}, {-2, "0011"}, {2, "0010"}, {-3, "00011"}, {3, "00010"}},
    .minLength = 6,
    .maxLength = 13,
    .longestSymbol = -32,
    .unusedCodes = 5};

// Goes row by row, so pictures of equal size list the same place at the same index. Residuals
// pairs blocks by that index.
void AddBlocks(const Plane<uint8_t>& picture, float multiplier, std::vector<Example>& examples) {
  for (int y = 0; y < picture.height(); y += kBlockSide) {
    for (int x = 0; x < picture.width(); x += kBlockSide) {
      examples.push_back({GatherBlock(BlockAt(picture, x, y)), multiplier});
    }
  }
}

// The blocks of every scene, and the same blocks a moment later, when motion compensation has missed by up to
// a pixel.
struct Footage {
  explicit Footage(Dice& dice) {
    for (int i = 0; i < kSceneCount; ++i) {
      const Scene scene(dice);
      const float multiplier = kMultipliers[i % std::size(kMultipliers)];
      // In quarters of a pixel: up to 4 in every fifth scene, up to 2 in the others.
      const int miss = i % 5 == 0 ? Scene::kMaxShift : Scene::kMaxShift / 2;
      for (std::vector<Example>* examples : {&first, &second}) {
        // Separate declarations draw x before y. As two calls in one argument list, their order
        // would be up to the compiler.
        const int shiftX = dice.between(0, miss), shiftY = dice.between(0, miss);
        AddBlocks(scene.photograph(shiftX, shiftY, dice), multiplier, *examples);
      }
    }
  }

  std::vector<Example> first, second;
};

// What is left of the second pictures after the decoded first ones.
std::vector<Example> Residuals(const Footage& footage, const TrainedTables& intra) {
  const TvqCodeTables tables(kIntraStageLists, intra.means, kLowestIntraMean, intra.codebook);
  TvqVectorQuantizer quantizer;
  std::vector<Example> residuals = footage.second;
  for (size_t n = 0; n < residuals.size(); ++n) {
    quantizer.quantize(footage.first[n].block, tables, {.multiplier = footage.first[n].multiplier});
    const TreeBlock reference = quantizer.decoded();
    // Limited to a byte first, as picture samples are: 250 against a decoded 260 leaves 250 - 255
    // = -5.
    for (int i = 0; i < kBlockSamples; ++i) residuals[n].block[i] -= ClampToByte(reference[i]);
  }
  return residuals;
}

// A difference is taken to be as rare as its square is large.
std::vector<Code> VectorCodes() {
  std::vector<double> weights;
  for (int i = 0; i < kVectorDifferenceCount; ++i) {
    const int difference = kLowestVectorDifference + i;
    // Differences of 0, 1 and 3 weigh 1, 0.5 and 0.1, whatever their sign.
    weights.push_back(1.0 / (1 + difference * difference));
  }
  return CompleteList(kVectorDifferences, weights);
}

void PrintList(const char* name, std::span<const Code> codes) {
  // printf does not escape braces, so both are printed: one for the std::array, one for the array
  // inside it.
  std::printf("inline constexpr std::array<Code, %zu> %s = {{", codes.size(), name);
  for (size_t i = 0; i < codes.size(); ++i) {
    std::printf("%s{0x%05X, %2d},", i % 6 == 0 ? "\n    " : " ", codes[i].bits, codes[i].length);
  }
  std::printf("\n}};\n\n");
}

void PrintCodebook(const char* name, const Codebook& codebook) {
  std::printf("inline constexpr Codebook %s = {", name);
  for (int level = 0; level < kCodebookLevels; ++level) {
    for (int stage = 0; stage < kStageCount; ++stage) {
      std::printf("\n    // Level %d, stage %d.", level, stage);
      // The printed values are bare and matched by position, so the loops must visit levels and
      // stages in the order in which CodevectorOffset lays them out.
      const int8_t* values = &codebook[CodevectorOffset(level, stage, 0)];
      for (int i = 0; i < kVectorsPerStage * SamplesAt(level); ++i) {
        std::printf("%s%4d,", i % 16 == 0 ? "\n   " : "", values[i]);
      }
    }
  }
  std::printf("\n};\n\n");
}

void PrintTables() {
  Dice dice(kSeed);
  const Footage footage(dice);
  // Must come before the inter training, whose examples are what the finished intra tables leave
  // over. Swapping them would also change the draws each one gets.
  const TrainedTables intra = Train(footage.first, kIntraStageLists, kIntraMeans, dice);
  const TrainedTables inter = Train(Residuals(footage, intra), kInterStageLists, kInterMeans, dice);

  std::printf(
      "// The codebooks and the long code lists, made by tools/tvq_training. They are part of the format: "
      "after\n"
      "// any change, no stream written before could be read.\n"
      "#pragma once\n\n#include <array>\n\n#include \"vq_transform/tvq/tables.h\"\n\n"
      "namespace kv::tvq {\n\n// clang-format off\n");
  PrintList("kInterMeanCodes", inter.means);
  PrintList("kIntraMeanCodes", intra.means);
  PrintList("kVectorCodes", VectorCodes());
  PrintCodebook("kIntraCodebook", intra.codebook);
  PrintCodebook("kInterCodebook", inter.codebook);
  std::printf("// clang-format on\n\n}  // namespace kv::tvq\n");
}

}  // namespace
}  // namespace kv::tvq::training

int main() {
  kv::tvq::training::PrintTables();
  // Flushing here lets a failure to write the last buffered output reach the exit code.
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
