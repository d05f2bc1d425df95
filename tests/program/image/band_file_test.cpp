// Bands kept on a file: an image's bands mapped onto rows stored bottom row first or top row
// first read back as the image's rows (row 0 the bottom one), band by band; packed entries
// unpack when opened; the file's users go with the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../memory/memory_test_support.h"
#include "image/band_file.h"
#include "image/image_create.h"
#include "image/image_record.h"

namespace kesto::testing {
namespace {

class BandFileTest : public MemoryTest {};

TEST_F(BandFileTest, RowsComeBackBottomRowFirstFromEitherOrder) {
  // bands of 125 rows; of 36 rows with a last one of 35; one band
  const struct { uint16_t xsize, ysize; } sizes[] = {{100, 500}, {300, 71}, {7, 3}};
  for (const auto& size : sizes) {
    for (const bool top_down : {false, true}) {
      SCOPED_TRACE(::testing::Message() << size.xsize << "x" << size.ysize << " " << top_down);
      // row r of the file holds bytes r*13 + x; with top_down it is image row ysize-1-r
      const uint32_t offset = 40;
      files.bytes.assign(offset + size.xsize * size.ysize, 0xEE);
      files.reads = 0;
      for (uint32_t r = 0; r < size.ysize; ++r)
        for (uint32_t x = 0; x < size.xsize; ++x)
          files.bytes[offset + r * size.xsize + x] = static_cast<uint8_t>(r * 13 + x);
      EXPECT_EQ(RunProcess([&] {
                  const uint16_t record = CreateImage(heap, handles, size.xsize, size.ysize, 8, 0);
                  ASSERT_NE(record, 0);
                  ImageRecordView image(data, record);
                  MapBandsOnFile(handles, image, FakeFiles::kFile, offset, top_down);
                  EXPECT_EQ(files.reads, 0);  // nothing is read before a band is opened
                  const uint32_t band_rows = image.band_rows();
                  for (uint32_t row = 0; row < size.ysize; ++row) {
                    const uint16_t band = static_cast<uint16_t>(image.handle() + row / band_rows);
                    const pc::FarPtr at = handles.HandleOpen(band);
                    const std::vector<uint8_t> got = ReadBytes(
                        pc::FarPtr{at.seg, static_cast<uint16_t>((row % band_rows) * size.xsize)},
                        size.xsize);
                    handles.HandleClose(band);
                    const uint32_t r = top_down ? size.ysize - 1 - row : row;
                    std::vector<uint8_t> want(size.xsize);
                    for (uint32_t x = 0; x < size.xsize; ++x)
                      want[x] = static_cast<uint8_t>(r * 13 + x);
                    ASSERT_EQ(got, want) << "row " << row;
                  }
                  EXPECT_GT(files.users, 0);
                  heap.NearFree(record);
                  EXPECT_EQ(files.users, 0);
                }),
                0);
    }
  }
}

TEST_F(BandFileTest, PackedEntriesUnpackWhenOpenedAndShortDataReadsAsZeros) {
  // a run of 6 bytes of 9 (method 1, marker 0), for an entry of 8 bytes
  files.bytes = {0xAA, 8, 0, 8, 0, 0, 0, 6, 9, 0xBB};
  EXPECT_EQ(RunProcess([&] {
              const uint16_t record = CreateImage(heap, handles, 8, 1, 8, 0);
              ImageRecordView image(data, record);
              MapPackedEntry(handles, image.handle(), FakeFiles::kFile, 1, 8, 1);
              EXPECT_EQ(ReadBytes(handles.HandleOpen(image.handle()), 8),
                        (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 0, 0}));
              handles.HandleClose(image.handle());
              heap.NearFree(record);
              EXPECT_EQ(files.users, 0);
            }),
            0);
}

}  // namespace
}  // namespace kesto::testing
