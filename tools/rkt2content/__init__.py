"""Generators for RKT2's shipped content (pictures, sounds, music, setups)."""
