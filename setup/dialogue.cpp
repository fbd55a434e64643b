// STUB: replaced by the real implementation.
