// Fuzz target: the table file loader on any bytes, into an empty store
// (twice) and into stores already holding keys of the same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"
#include "store/database.h"

namespace {

void check_table_load(Database* db, StoreModel* model, const std::string& path,
                      const std::uint8_t* data, std::size_t size, const std::string& step) {
  SizeWatch watch(db->list_size());
  const e_file_result result = db->load_dbt_file(path.c_str());
  require(result == model->load_table(data, size), step + ": wrong result");
  require_empty(check_invariants(*db), step);
  require_empty(watch.check(db->list_size()), step);
  require_empty(compare_store(*db, *model), step);
}

void check_archive_load(Database* db, StoreModel* model, const std::string& path,
                        const std::vector<byte>& bytes, const std::string& step) {
  write_bytes(path, bytes);
  const e_file_result result = db->load_dba_file(path.c_str(), 0);
  require(result == model->load_archive(bytes.data(), bytes.size(), 0), step + ": wrong result");
  require_empty(compare_store(*db, *model), step);
  std::remove(path.c_str());
}

// An archive of count one-byte entries of table, keys from first upwards
// (wrapping), so the table's keys can be made to end anywhere, 65535 too.
std::vector<byte> key_run(byte table, word first, unsigned count) {
  std::vector<byte> out(dba_header_size, 0);
  put_u32(out.data(), count);
  for (unsigned i = 0; i < count; ++i) {
    byte record[dba_entry_size + 1] = {table, 0, 0, 0, 1, 0, static_cast<byte>(i)};
    put_u16(record + 2, static_cast<word>(first + i));
    out.insert(out.end(), record, record + sizeof record);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = scratch_path("input.dbt");
  const std::string prefill = scratch_path("prefill.dba");
  write_bytes(input, data, size);
  {
    Database db(16);
    StoreModel model(16);
    check_table_load(&db, &model, input, data, size, "first load");
    check_table_load(&db, &model, input, data, size, "second load");
  }
  {
    // The same bytes read as an archive first: any keys, equal tags too.
    Database db(16);
    StoreModel model(16);
    check_archive_load(&db, &model, prefill, std::vector<byte>(data, data + size), "prefill");
    check_table_load(&db, &model, input, data, size, "load after the archive");
  }
  if (size >= dbt_header_size) {
    // Keys of the file's table ending where the reserved words say.
    Database db(16);
    StoreModel model(16);
    const std::vector<byte> run = key_run(data[2], get_u16(data + 4), data[6] % 4 + 1u);
    check_archive_load(&db, &model, prefill, run, "key run");
    check_table_load(&db, &model, input, data, size, "load after the key run");
  }
  std::remove(input.c_str());
  require(scratch_files().empty(), "a file was left in the scratch folder");
  return 0;
}
