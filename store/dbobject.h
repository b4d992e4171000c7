// DBObject: base for objects whose state is one store entry.
#ifndef TABTOOLS_STORE_DBOBJECT_H_
#define TABTOOLS_STORE_DBOBJECT_H_

#include "dbtag.h"
#include "types.h"

// Records which entry backs an object and whether it may be written back.
// The end_ operations only bring these members up to date after the caller
// has run the store operation they are named after; they never touch a
// store. A derived class says how its state becomes the entry's bytes.
class DBObject {
 public:
  DBObject() = default;
  virtual ~DBObject() = default;

  // The number of bytes save_state() writes.
  virtual word state_length() const = 0;
  // Writes state_length() bytes of the object's state into target.
  virtual void save_state(void* target) const = 0;
  // Restores the state from length bytes at source, as save_state() wrote
  // them. Returns false, keeping the old state, when they do not fit.
  virtual bool load_state(const void* source, word length) = 0;

  void tag(DBTag value) { p_reftag = value; }
  DBTag tag() const { return p_reftag; }
  // Setters, not queries: the object is, or is no longer, backed by an entry.
  void is_dbdata() { p_is_dbdata = 1; }
  void is_not_dbdata() { p_is_dbdata = 0; }

  // After Database::insert gave value: backed by that entry, writable. The
  // caller checks value first; the default tag (nothing added) is recorded
  // as any other. Accepted in every state; none of these can fail.
  void end_insert(DBTag value);
  // After Database::select read the entry value: backed by it, read-only
  // when readonly.
  void end_select(DBTag value, bool readonly);
  // After Database::update: nothing changes, the tag and flags still hold.
  void end_update() {}
  // After Database::remove: no longer backed, tag (0, 0, 0), read-only.
  void end_remove();
  // Changes nothing.
  void DBupdate() {}

 protected:
  // For derived classes, which decide what the flags mean for them.
  byte dbdata() const { return p_is_dbdata; }
  byte readonly() const { return p_readonly; }
  dword dblength() const { return p_dblength; }
  void dblength(dword value) { p_dblength = value; }
  byte dbtableID() const { return p_dbtableID; }
  void dbtableID(byte value) { p_dbtableID = value; }

 private:
  DBTag p_reftag;
  byte p_is_dbdata = 0;
  byte p_readonly = 0;
  dword p_dblength = 0;
  byte p_dbtableID = 0;
};

#endif  // TABTOOLS_STORE_DBOBJECT_H_
