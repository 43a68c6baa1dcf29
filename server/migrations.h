// The database schema as numbered steps. Opening the database applies, in order and each in
// its own transaction, every step above the version it records; a released step never changes.
#pragma once

namespace server {
namespace sql { class Db; }

int SchemaVersion();              // the newest step
void RunMigrations(sql::Db& db);  // throws sql::DbError when a step fails
}  // namespace server
