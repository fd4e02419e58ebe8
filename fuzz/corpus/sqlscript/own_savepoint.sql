SAVEPOINT ostra_script;
