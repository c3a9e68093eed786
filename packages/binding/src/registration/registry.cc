/*
 * Collects exports and classes in two process-wide tables, then builds the `exports` object of an
 * environment from them. Registrations must come before register_module, because an entry added
 * later shows up only in a later load. A load runs the export creators, defines the classes in key
 * order and keeps a reference to each defined constructor in a table of the current thread, where
 * lookup_class_constructor finds it by name. That table is filled aside and then moved into place,
 * and a cleanup hook empties it when its environment ends.
 */
#include "registration/registry.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "common/status.h"

namespace imgbind::registration {

namespace {

struct ExportList {
  std::shared_mutex lock;
  std::vector<ExportRecord> records;
};

struct ClassEntry {
  std::string name;  // with its terminating NUL
  std::vector<ClassProperty> members;
};

// The registry yields its classes in this fixed order, whatever the order in which they
// were registered.
constexpr napi::TypeId kClassOrder[] = {
    napi::type_ids::kEncodeTask,   napi::type_ids::kPngQuantTask, napi::type_ids::kCompressJpegTask,
    napi::type_ids::kMetadataTask, napi::type_ids::kTransformer,  napi::type_ids::kLosslessPngTask,
};

// kTransformer ranks 4 and an unlisted type 6, so kTransformer comes out first even when it was
// registered last.
size_t class_rank(const napi::TypeId& id) {
  for (size_t i = 0; i < std::size(kClassOrder); ++i) {
    if (kClassOrder[i] == id) return i;
  }
  return std::size(kClassOrder);  // unknown types follow, in registration order
}

struct ClassRegistry {
  std::shared_mutex lock;
  // (rank, registration sequence) → entry; identity → key for merging.
  std::map<std::pair<size_t, size_t>, ClassEntry> entries;
  // Searched by identity. Its size also numbers the next registration, so removing an element
  // would repeat sequence numbers.
  std::vector<std::pair<napi::TypeId, std::pair<size_t, size_t>>> keys;
};

// Built on the first call, so a registration made from a static initialiser finds it ready
// whatever the initialisation order.
ExportList& export_list() {
  static ExportList* list = new ExportList();  // lives for the process, never destroyed
  return *list;
}

ClassRegistry& class_registry() {
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

std::atomic<uint64_t> module_load_counter{0};
std::atomic<bool> first_registration_done{false};

// Per thread: each environment runs on a thread of its own.
struct ConstructorTable {
  napi_env env = nullptr;
  std::unordered_map<std::string, napi_ref> refs;  // keys keep their terminating NUL
};
thread_local ConstructorTable constructor_table;
thread_local bool constructing_from_native = false;

std::string with_nul(std::string_view name) {
  std::string out(name);
  out.push_back('\0');
  return out;
}

// The empty check keeps size() - 1 from wrapping round to a huge length.
std::string_view without_nul(const std::string& name) {
  return {name.data(), name.empty() ? 0 : name.size() - 1};
}

void throw_failure(napi_env env, napi_status status, const char* what, std::string_view name) {
  std::string text = what;
  text += name;
  text += '`';
  napi::throw_error(env, napi::make_error(status, std::move(text)));
}

// Needs table.env still set, because the references are deleted through it;
// clear_constructor_table resets it only afterwards.
void delete_table_refs(ConstructorTable& table) {
  for (auto& [name, ref] : table.refs) {
    if (ref != nullptr) napi_delete_reference(table.env, ref);
  }
  table.refs.clear();
}

// The environment is going away: its references die with it, so the table forgets them.
void clear_constructor_table(void* env) {
  if (constructor_table.env == env) {
    delete_table_refs(constructor_table);
    constructor_table.env = nullptr;
  }
}

void register_exports(napi_env env, napi_value exports) {
  ExportList& list = export_list();
  // Held while the creators run, so a creator must not call add_export_registration: this mutex is
  // not recursive.
  std::unique_lock guard(list.lock);
  for (const ExportRecord& record : list.records) {
    JsResult<napi_value> value = record.creator(env);
    if (!value.ok()) {
      napi::throw_error(env, std::move(value).error());
      continue;
    }
    napi_status status = napi_set_named_property(env, exports, record.name.c_str(), value.value());
    if (status != napi_ok) {
      throw_failure(env, status, "Failed to register export `", record.js_name());
    }
  }
}

void register_classes(napi_env env, napi_value exports, ConstructorTable& table) {
  ClassRegistry& registry = class_registry();
  std::shared_lock guard(registry.lock);
  for (const auto& [key, entry] : registry.entries) {
    napi_callback constructor = reject_plain_construction;
    std::vector<napi_property_descriptor> descriptors;
    for (const ClassProperty& member : entry.members) {
      if (member.is_constructor) {
        // The first constructor member wins and further ones are skipped; with none,
        // reject_plain_construction stays in place.
        if (constructor == reject_plain_construction) constructor = member.method;
        continue;
      }
      // The name pointers lead into the registry's own strings, which the shared lock keeps
      // unchanged until napi_define_class has read them.
      descriptors.push_back(napi_property_descriptor{member.name.c_str(), member.name_value,
                                                     member.method, member.getter, member.setter,
                                                     member.value, member.attributes, nullptr});
    }
    const std::string_view name = without_nul(entry.name);
    napi_value cls = nullptr;
    napi_status status = napi_define_class(env, name.data(), name.size(), constructor, nullptr,
                                           descriptors.size(), descriptors.data(), &cls);
    if (status != napi_ok) {
      // A failed definition leaves no entry: nothing may construct from a missing class.
      throw_failure(env, status, "Failed to register class `", name);
      continue;
    }
    napi_ref ref = nullptr;
    // A count of 1 makes the reference strong, so the constructor survives even if a script
    // removes it from `exports`.
    napi_create_reference(env, cls, 1, &ref);
    auto [slot, inserted] = table.refs.try_emplace(entry.name, ref);
    // A later class of the same name takes over the lookup; the old reference is deleted, or it
    // would keep the earlier constructor alive.
    if (!inserted) {
      napi_delete_reference(env, slot->second);
      slot->second = ref;
    }
    status = napi_set_named_property(env, exports, entry.name.c_str(), cls);
    if (status != napi_ok) throw_failure(env, status, "Failed to register class `", name);
  }
}

}  // namespace

ClassProperty make_class_property(std::string_view name) {
  ClassProperty property;
  property.name = std::string(name);  // c_str() supplies the terminating NUL
  property.attributes = kInstanceMethod;
  return property;
}

void add_export_registration(std::string_view name, ExportCreator creator) {
  ExportList& list = export_list();
  std::unique_lock guard(list.lock);
  list.records.push_back(ExportRecord{std::nullopt, with_nul(name), creator});
}

void add_class_registration(const napi::TypeId& id, std::string_view js_name,
                            std::vector<ClassProperty> members) {
  ClassRegistry& registry = class_registry();
  std::unique_lock guard(registry.lock);
  for (auto& [known, key] : registry.keys) {
    if (known == id) {
      // A known identity keeps its key, and so its place in the order, while the name is replaced
      // and the members are appended.
      ClassEntry& entry = registry.entries[key];
      entry.name = with_nul(js_name);
      for (ClassProperty& member : members) entry.members.push_back(std::move(member));
      return;
    }
  }
  // With two identities already known, kTransformer gets the key (4, 2); an unlisted type
  // registered next gets (6, 3).
  const std::pair<size_t, size_t> key{class_rank(id), registry.keys.size()};
  registry.keys.emplace_back(id, key);
  registry.entries.emplace(key, ClassEntry{with_nul(js_name), std::move(members)});
}

napi_value register_module(napi_env env, napi_value exports) {
  // fetch_add returns the count before this call, so one call sees 0 and goes straight on. Later
  // ones yield until it has finished; the acquire load pairs with the release store at the end.
  if (module_load_counter.fetch_add(1) != 0) {
    while (!first_registration_done.load(std::memory_order_acquire)) {
      std::this_thread::yield();
    }
  }

  register_exports(env, exports);

  ConstructorTable table;
  table.env = env;
  register_classes(env, exports, table);
  // The old references are deleted explicitly, since the move assignment below would drop the
  // handles without releasing them.
  if (constructor_table.env == env) {
    delete_table_refs(constructor_table);
  } else {
    // First registration in this environment. Node-API refuses a second identical hook,
    // so it is added once per environment.
    napi_add_env_cleanup_hook(env, clear_constructor_table, env);
  }
  constructor_table = std::move(table);

  first_registration_done.store(true, std::memory_order_release);
  return exports;
}

napi_value lookup_class_constructor(napi_env env, std::string_view name) {
  // References belong to one environment, so a table built for another is not consulted.
  if (constructor_table.env != env) return nullptr;
  auto it = constructor_table.refs.find(with_nul(name));
  if (it == constructor_table.refs.end() || it->second == nullptr) return nullptr;
  napi_value value = nullptr;
  if (napi_get_reference_value(env, it->second, &value) != napi_ok) return nullptr;
  return value;
}

// Refers to the calling thread's own flag. Whoever sets it must reset it, or a later JavaScript
// `new` on this thread would pass as native.
bool& constructing_from_native_flag() { return constructing_from_native; }

napi_value reject_plain_construction(napi_env env, napi_callback_info) {
  if (!constructing_from_native) {
    napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  }
  return nullptr;
}

}  // namespace imgbind::registration
