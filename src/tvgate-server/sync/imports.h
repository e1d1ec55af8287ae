#pragma once

#include <optional>
#include <vector>

/// The inside of "/sync".
namespace tvgate::importing {

/// Which stations a run reads from the central database. A list that is absent lets every station pass.
struct Filters {
    std::optional<std::vector<int>> proprietors;
    std::optional<std::vector<int>> operators;
    std::optional<std::vector<int>> owners;
    std::optional<std::vector<int>> stations;
};

/// All that tells one import from another.
struct Import {
    /// Its name in the status record and in the log channel.
    const char* word;
    const char* interval_setting;
    /// $1 node root, $2 sync date; with `takes_filters`, $3 to $6 are the members of `Filters`.
    const char* central_query;
    bool takes_filters;
    const char* staging_table;
    /// Stores the central row $1 in the staging table.
    const char* staging_insert;
    /// Applies the staged rows.
    const char* procedure;

    /// What the log calls the data, line by line. Operators search for these texts, so the misspellings stay.
    struct Texts {
        const char* subject;
        const char* requested;
        const char* fetched;
        const char* applied;
        const char* count_label;
    } texts;
};

extern const Import kStations;
extern const Import kPrices;
extern const Import kProducts;

}  // namespace tvgate::importing
