-- Privileges and privacy: what outsiders may read of associations and users, and functions in
-- the exposed schema that nobody may run until a migration grants them on purpose.
--
-- Outsiders are anonymous callers and the users of other associations. They read only the
-- discovery columns of active associations: anonymous callers through column grants on the
-- table, everyone through the discovery view. The moderation, pause and preference columns
-- stay with the association's own users and platform staff. Member counts come from an
-- aggregate, so that no outsider can list user ids.

-- Discovery -------------------------------------------------------------------------------------

-- Owner of the discovery views. A view runs with its owner's rights and row security, so the
-- owner holds exactly what the views show: the discovery columns of active associations and
-- the three columns the member counts need. Nobody logs in as it or is a member of it.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'kelmar_discovery') then
    create role kelmar_discovery nologin noinherit;
  end if;
end
$$;
grant usage on schema public to kelmar_discovery;

grant select (id, name, type, slug, description, mission, vision, country, state, currency,
              website, phone, email, facebook_url, twitter_url, linkedin_url, instagram_url,
              banner_url, avatar_url, establishment_date, open_for_registration, status,
              created_at)
  on public.associations to kelmar_discovery;
grant select (id, association_id, is_active) on public.users to kelmar_discovery;

create policy associations_select_discovery on public.associations for select
  to kelmar_discovery using (status = 'active');
create policy users_select_discovery on public.users for select
  to kelmar_discovery using (is_active and association_id is not null);

-- The face of every active association that anyone may see (join lists, public profiles).
-- security_barrier keeps a caller's filters from running before the view's own condition.
create view public.public_associations with (security_barrier) as
  select a.id, a.name, a.type, a.slug, a.description, a.mission, a.vision, a.country, a.state,
         a.currency, a.website, a.phone, a.email, a.facebook_url, a.twitter_url, a.linkedin_url,
         a.instagram_url, a.banner_url, a.avatar_url, a.establishment_date,
         a.open_for_registration, a.status, a.created_at
  from public.associations a
  where a.status = 'active';

-- Active members per listed association (0 for none): the count without the ids behind it.
create view public.association_member_counts with (security_barrier) as
  select a.id as association_id, count(u.id)::integer as member_count
  from public.associations a
  left join public.users u on u.association_id = a.id and u.is_active
  where a.status = 'active'
  group by a.id;

alter view public.public_associations owner to kelmar_discovery;
alter view public.association_member_counts owner to kelmar_discovery;
-- Read-only for everyone: the schema's default table grants would make the simple view
-- writable through its owner.
revoke all on public.public_associations, public.association_member_counts
  from public, anon, authenticated, service_role;
grant select on public.public_associations, public.association_member_counts
  to anon, authenticated, service_role;

-- Associations ----------------------------------------------------------------------------------

-- The table's rows belong to their association's users and staff; other signed-in users read the
-- discovery view. Anonymous callers keep the discovery columns of active rows on the table
-- itself (realtime subscriptions and simple reads), nothing more.
drop policy if exists associations_select_listed on public.associations;
create policy associations_select_listed on public.associations for select
  to anon using (status = 'active');
revoke select on public.associations from anon;
grant select (id, name, type, slug, description, mission, vision, country, state, currency,
              website, phone, email, facebook_url, twitter_url, linkedin_url, instagram_url,
              banner_url, avatar_url, establishment_date, open_for_registration, status,
              created_at)
  on public.associations to anon;

-- Users -----------------------------------------------------------------------------------------

-- Anonymous callers read no membership rows at all (the address check is a procedure and the
-- counts are the aggregate above).
drop policy if exists users_select_listed on public.users;
revoke all on public.users from anon;

-- Functions -------------------------------------------------------------------------------------

-- A function in the exposed schema is callable by the request roles only when a migration
-- grants it. Default privileges per schema can add grants but cannot take away the EXECUTE that
-- PostgreSQL gives PUBLIC on every new function, so PUBLIC's is revoked as each one is created
-- (whoever creates it); the request roles lose their schema default.
alter default privileges in schema public revoke execute on functions from anon, authenticated;

create or replace function kelmar_meta.revoke_public_execute_on_new_functions()
returns event_trigger
language plpgsql as $$
declare
  obj record;
begin
  for obj in select * from pg_event_trigger_ddl_commands()
             where command_tag in ('CREATE FUNCTION', 'CREATE PROCEDURE')
               and schema_name = 'public'
  loop
    execute format('revoke execute on routine %s from public', obj.object_identity);
  end loop;
end
$$;
revoke all on function kelmar_meta.revoke_public_execute_on_new_functions() from public;
drop event trigger if exists kelmar_revoke_public_execute;
create event trigger kelmar_revoke_public_execute on ddl_command_end
  when tag in ('CREATE FUNCTION', 'CREATE PROCEDURE')
  execute function kelmar_meta.revoke_public_execute_on_new_functions();

-- Every function already there is closed, then opened to those who call it.
revoke execute on all functions in schema public from public, anon, authenticated;
revoke execute on all procedures in schema public from public, anon, authenticated;

-- The registration form's address check, before and after sign-in.
grant execute on function public.check_email_exists(text) to anon, authenticated, service_role;
