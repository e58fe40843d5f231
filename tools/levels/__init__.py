"""The level generator behind tools/gen_level1.py: layout tables and the scene they make."""
