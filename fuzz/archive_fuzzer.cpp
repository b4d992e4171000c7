// Fuzz target: the archive loader on any bytes, then the writer and a
// reload of what it wrote, each step checked against the model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/store_checks.h"
#include "tests/support/store_model.h"
#include "store/database.h"

namespace {

void check_load(Database* db, StoreModel* model, const std::string& path, const std::uint8_t* data,
                std::size_t size, const char* step) {
  SizeWatch watch(db->list_size());
  const e_file_result result = db->load_dba_file(path.c_str(), 1);
  require(result == model->load_archive(data, size, 1), std::string(step) + ": wrong result");
  require_empty(check_invariants(*db), step);
  require_empty(watch.check(db->list_size()), step);
  require_empty(compare_store(*db, *model), step);
}

// Same entries (tags and bytes) in the same order; list sizes may differ.
void require_same_entries(const Database& a, const Database& b) {
  require(a.nb_entry() == b.nb_entry(), "reload: entry counts differ");
  for (dword i = 0; i < a.nb_entry(); ++i) {
    require(a.get_tag(i) == b.get_tag(i), "reload: tags differ at " + std::to_string(i));
    std::string x(a.entry_length(i), '\0');
    std::string y(b.entry_length(i), '\0');
    a.select(&x[0], i, static_cast<word>(x.size()));
    b.select(&y[0], i, static_cast<word>(y.size()));
    require(x == y, "reload: bytes differ at " + std::to_string(i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = scratch_path("input.dba");
  const std::string saved = scratch_path("saved.dba");
  write_bytes(input, data, size);
  Database db(16);
  StoreModel model(16);
  check_load(&db, &model, input, data, size, "first load");

  require(db.save_dba_file(saved.c_str(), 1) == e_file_result::ok, "save failed");
  require(read_bytes(saved) == model.archive(1), "saved archive differs from the model's");
  Database reloaded(16);
  require(reloaded.load_dba_file(saved.c_str(), 1) == e_file_result::ok, "reload is not ok");
  require_empty(check_invariants(reloaded), "reload");
  require_same_entries(db, reloaded);

  // The same archive again: every tag now occurs twice.
  check_load(&db, &model, input, data, size, "second load");
  std::remove(input.c_str());
  std::remove(saved.c_str());
  require(scratch_files().empty(), "a file was left in the scratch folder");
  return 0;
}
