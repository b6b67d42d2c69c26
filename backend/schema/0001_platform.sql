-- Platform layer placeholder; the roles, auth schema and identity tables follow.
do $$ begin
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator noinherit login;
  end if;
end $$;
