// The MySQL driver module.
