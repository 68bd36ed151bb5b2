// Motion-JPEG movies of each kind of frame that the JPEG readers take, with one bit flipped in the first
// frame's headers and tables: where the two platforms' readers once differed, one conceals what the other
// refuses. The movies are among the movie files' fuzz seeds, which libjpeg wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"

namespace kv::test {

struct HeaderDamagedMovie {
  std::string name;  // the seed's, with the copy's number
  std::vector<uint8_t> movie;
  ByteSpan firstFrame() const { return ByteSpan(movie).subspan(frameStart, frameSize); }

  size_t frameStart = 0;
  size_t frameSize = 0;
};

// The fuzz seeds of the movie files: on Linux in the source tree, on Windows in movies/ beside the program.
std::string MovieSeedFolder();

// 120 copies of each seed, the same on every target, in order.
std::vector<HeaderDamagedMovie> HeaderDamagedMovies();

// What becomes of each copy, by its place: 'R' refused on every target; 'D' refused by libjpeg-turbo, which
// decodes the scan, where the Windows reader draws a wrong picture, since the flip changes only how the scan
// decodes (a Huffman table's symbols, arithmetic conditioning, the table a scan takes, a sampling factor) or
// the JFIF revision; '.' read whole on every target.
inline constexpr std::string_view kHeaderDamageVerdicts =
    ".....R.R...RR...DD....DRR.........R.DD..D....RDRR....D..D..RRR..DD..RR..R..R.D.RRRR.RR...RR...R...R."
    "RRDR......RR........................R...RD...RR......RR.......RD...D....D.RRR...R..R..RD..RD....DR.D"
    "...D..R....D....D.RRRD.RR.....D.R...R.R...R..D....R......DR......R..D........R.RR.R..R....R....R.D.."
    ".D.......RR........R............R...DD.R.........R...RRRR..R..RR.R........DR..........RR.......R..R."
    ".RR.R..R....RR..D..RR...R...RR..RR.R....R...D..R.R.........D..RRR..D......RRRRR..R..D.RR.......R...R"
    "....RRR...R.RR...D....RR...RRRRRR.RR.RRR.R..RDR..R..R....R.R..RR.RRR.R...RRRR..RR.R..R.R..RD.DR.R...";

}  // namespace kv::test
