// The reference engine arrives with its own issue; this unit keeps the library target alive.
namespace vantrel::reference_engine {}
