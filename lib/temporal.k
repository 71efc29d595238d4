/ temporal.k: temporal helpers of the library; the casts by name that dyadic $ hands over
/ (qcst) arrive with text-to-temporal parsing
